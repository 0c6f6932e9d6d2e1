/*
 * Holds a hand-driven time that never goes back: a negative step adds zero.
 */
#include "SteppedBoardClock.h"

qint64 SteppedBoardClock::microseconds() const {
    return now;
}

void SteppedBoardClock::advance(qint64 step) {
    now += qMax<qint64>(step, 0);
}
