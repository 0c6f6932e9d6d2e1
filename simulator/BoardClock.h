#ifndef BOARDCLOCK_H
#define BOARDCLOCK_H

#include <QtGlobal>

// The time base of a simulated board: microseconds since the board was switched on. The viewer
// gives it a steady clock; tests step one by hand so that timing is deterministic.
class BoardClock {
public:
    virtual ~BoardClock() = default;
    virtual qint64 microseconds() const = 0;
};

#endif // BOARDCLOCK_H
