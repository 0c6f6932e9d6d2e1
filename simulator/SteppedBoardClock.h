#ifndef STEPPEDBOARDCLOCK_H
#define STEPPEDBOARDCLOCK_H

#include "BoardClock.h"

// A clock that moves only when told to, for deterministic runs of the simulated board.
class SteppedBoardClock : public BoardClock {
public:
    qint64 microseconds() const override;
    void advance(qint64 microseconds);

private:
    qint64 now = 0;
};

#endif // STEPPEDBOARDCLOCK_H
