#ifndef RECORDCLOCK_H
#define RECORDCLOCK_H

#include <QElapsedTimer>

// The time of a recorder's points. It counts whole nanoseconds, so that thousands of steps of a
// hundredth of a second add up to the decimal time they stand for, not to a sum of rounded
// binary fractions; where points come whenever they come, it measures the time between them on a
// monotonic clock, which no change of the system's time moves.
class RecordClock {
public:
    // Back to no point.
    void reset();
    bool hasStarted() const { return started; }
    // The first point lies at time 0.
    void start();
    // Advances by a step that the caller knows, to the nearest microsecond (a step in single
    // precision carries no finer digits of the time it stands for); a step that is not a
    // positive number leaves the time where it is, as times only grow.
    void step(double seconds);
    // Advances by the real time since the previous point (or since the start).
    void measure();
    double seconds() const;

private:
    QElapsedTimer sinceStart;
    // Where on that clock the previous point lies.
    qint64 previousReading = 0;
    qint64 nanoseconds = 0;
    bool started = false;
};

#endif // RECORDCLOCK_H
