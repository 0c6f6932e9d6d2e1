#include "RecordClock.h"

#include <QtGlobal>

#include <cmath>

namespace {

constexpr double NanosecondsPerSecond = 1e9;
constexpr double MicrosecondsPerSecond = 1e6;
constexpr qint64 NanosecondsPerMicrosecond = 1000;
// Days: longer than any reading takes. A step is held there, so that no value of it can run the
// count of nanoseconds over its end (2^63 ns are 292 years) but after thousands of such steps.
constexpr double LongestStepSeconds = 1e6;

} // namespace

void RecordClock::reset() {
    started = false;
    nanoseconds = 0;
    previousReading = 0;
    sinceStart.invalidate();
}

void RecordClock::start() {
    started = true;
    nanoseconds = 0;
    previousReading = 0;
    sinceStart.start();
}

void RecordClock::step(double seconds) {
    previousReading = sinceStart.nsecsElapsed();
    if (std::isfinite(seconds) && seconds > 0.0)
        nanoseconds += qRound64(qMin(seconds, LongestStepSeconds) * MicrosecondsPerSecond) *
                       NanosecondsPerMicrosecond;
}

void RecordClock::measure() {
    const qint64 reading = sinceStart.nsecsElapsed();
    nanoseconds += reading - previousReading;
    previousReading = reading;
}

double RecordClock::seconds() const {
    return double(nanoseconds) / NanosecondsPerSecond;
}
