#include "SteppedBoardClock.h"

namespace {
constexpr qint64 MicrosecondsPerMillisecond = 1000;
}

qint64 SteppedBoardClock::microseconds() const {
    return now;
}

void SteppedBoardClock::advance(qint64 step) {
    now += qMax<qint64>(step, 0);
}

void SteppedBoardClock::advanceMilliseconds(qint64 milliseconds) {
    advance(milliseconds * MicrosecondsPerMillisecond);
}
