#include "FramePacer.h"

#include <cmath>

namespace {

// Screens that report no refresh rate, or an implausible one, are taken to show this many
// frames a second.
constexpr double UsualRefreshRate = 60.0;
constexpr double LowestRefreshRate = 10.0;
constexpr double MillisecondsPerSecond = 1000.0;

} // namespace

FramePacer::FramePacer(QObject* parent) : QObject(parent) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &FramePacer::due);
}

int FramePacer::frameMilliseconds(double refreshRate) {
    const double rate = refreshRate >= LowestRefreshRate ? refreshRate : UsualRefreshRate;
    return int(std::ceil(MillisecondsPerSecond / rate));
}

void FramePacer::request(int frameLength) {
    if (timer.isActive())
        return;
    const qint64 waited = sinceFrame.isValid() ? sinceFrame.elapsed() : frameLength;
    timer.start(int(qMax<qint64>(0, frameLength - waited)));
}

void FramePacer::drawn() {
    timer.stop();
    sinceFrame.start();
}
