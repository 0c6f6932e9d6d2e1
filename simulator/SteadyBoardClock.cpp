/*
 * Reports elapsed time in whole microseconds, rounding down: 1999 ns reads as 1.
 */
#include "SteadyBoardClock.h"

namespace {
constexpr qint64 NanosecondsPerMicrosecond = 1000;
}

SteadyBoardClock::SteadyBoardClock() {
    timer.start();
}

qint64 SteadyBoardClock::microseconds() const {
    return timer.nsecsElapsed() / NanosecondsPerMicrosecond;
}
