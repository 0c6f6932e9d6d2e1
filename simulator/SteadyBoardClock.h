#ifndef STEADYBOARDCLOCK_H
#define STEADYBOARDCLOCK_H

#include "BoardClock.h"

#include <QElapsedTimer>

// Real time, from a monotonic clock started at construction.
class SteadyBoardClock : public BoardClock {
public:
    SteadyBoardClock();
    qint64 microseconds() const override;

private:
    QElapsedTimer timer;
};

#endif // STEADYBOARDCLOCK_H
