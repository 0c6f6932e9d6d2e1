#include "SweepPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The sample rate's request travels in whole hertz below this, in whole kilohertz from it on.
constexpr double KilohertzFrom = 10000.0;
constexpr double Kilohertz = 1000.0;
constexpr double LowestRequest = 1.0;
// Each retry of a request that the timer's rounding made too fast asks for this much less.
constexpr double SlowerStep = 0.97;
constexpr int RequestRetries = 64;
// Decades and counts are compared with this slack, so that 10 Hz … 100 kHz at 10 per decade
// gives 41 points, not 40 or 42 by rounding.
constexpr double CountSlack = 1e-9;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The largest request at or below the given rate that the wire carries exactly.
double wireRequestAtMost(double hertz) {
    if (hertz >= KilohertzFrom)
        return std::max(KilohertzFrom, std::floor(hertz / Kilohertz) * Kilohertz);
    return std::max(LowestRequest, std::floor(hertz));
}

} // namespace

bool CaptureLimits::isValid() const {
    return timerClockHertz > 0.0 && std::isfinite(timerClockHertz) && fastestDivisor > 0 &&
           fastestDivisor <= slowestDivisor && highestRequestHertz >= LowestRequest &&
           smallestBuffer > 0 && smallestBuffer <= largestBuffer && channels > 0 &&
           memorySamples / channels >= smallestBuffer;
}

int CaptureLimits::samplesPerChannel() const {
    const int shared = memorySamples / std::max(1, channels);
    return std::max(smallestBuffer, std::min(largestBuffer, shared));
}

double CaptureLimits::boardSampleRate(double requestedHertz) const {
    const double wire = wireRequestAtMost(std::min(requestedHertz, highestRequestHertz));
    const double divisor = std::clamp(std::round(timerClockHertz / wire), double(fastestDivisor),
                                      double(slowestDivisor));
    return timerClockHertz / divisor;
}

SweepPlan::SweepPlan(const SweepSettings& settings, const CaptureLimits& limits) {
    if (!limits.isValid())
        return;
    const QVector<double> frequencies =
        logSpacedFrequencies(settings.startHertz, settings.stopHertz, pointCount(settings));
    planned.reserve(frequencies.size());
    for (double frequency : frequencies)
        planned.append(pointFor(frequency, settings, limits));
}

double SweepPlan::physicalSeconds() const {
    double seconds = 0.0;
    for (const SweepPoint& point : planned)
        seconds += point.settleSeconds + point.captureSeconds;
    return seconds;
}

int SweepPlan::pointCount(const SweepSettings& settings) {
    if (!(settings.startHertz > 0.0) || !(settings.stopHertz > 0.0) ||
        !std::isfinite(settings.startHertz) || !std::isfinite(settings.stopHertz))
        return 0;
    if (settings.totalPoints > 0)
        return std::min(settings.totalPoints, MaximumPoints);
    if (settings.pointsPerDecade <= 0)
        return 0;
    const double decades = std::fabs(std::log10(settings.stopHertz / settings.startHertz));
    const double intervals = std::ceil(decades * settings.pointsPerDecade - CountSlack);
    return int(std::min<double>(MaximumPoints, intervals + 1.0));
}

QVector<double> SweepPlan::logSpacedFrequencies(double startHertz, double stopHertz, int count) {
    QVector<double> frequencies;
    if (count <= 0 || !(startHertz > 0.0) || !(stopHertz > 0.0) || !std::isfinite(startHertz) ||
        !std::isfinite(stopHertz))
        return frequencies;
    count = std::min(count, MaximumPoints);
    frequencies.reserve(count);
    if (count == 1) {
        frequencies.append(startHertz);
        return frequencies;
    }
    const double logStart = std::log10(startHertz);
    const double logStep = (std::log10(stopHertz) - logStart) / (count - 1);
    for (int i = 0; i < count - 1; ++i)
        frequencies.append(std::pow(10.0, logStart + i * logStep));
    // The last point is the stop frequency as typed, not as the powers round it.
    frequencies.append(stopHertz);
    return frequencies;
}

// The rate is the one that fills the channel's share of the memory with the minimum number of
// periods, so that a low frequency costs no more capture time than those periods take, and a
// high one gets as many samples per period as the fastest rate gives.
SweepPoint SweepPlan::pointFor(double frequency, const SweepSettings& settings,
                               const CaptureLimits& limits) {
    if (!(frequency > 0.0) || !std::isfinite(frequency))
        return {frequency, NaN, NaN, 0, 0, NaN, NaN, NaN};
    const int memory = limits.samplesPerChannel();
    const int minimumPeriods = std::max(1, settings.minimumPeriods);
    const double fastest = limits.timerClockHertz / limits.fastestDivisor;
    double request = wireRequestAtMost(
        std::min({frequency * memory / minimumPeriods, fastest, limits.highestRequestHertz}));
    double rate = limits.boardSampleRate(request);
    // The timer's nearest divisor may run a little faster than asked, and the periods would
    // no longer fit; a slightly slower request fixes that.
    for (int retry = 0; retry < RequestRetries && memory * frequency / rate < minimumPeriods &&
                        request > LowestRequest;
         ++retry) {
        request = wireRequestAtMost(request * SlowerStep);
        rate = limits.boardSampleRate(request);
    }
    const double samplesPerPeriod = rate / frequency;
    const int periods = std::max(1, int(std::floor(memory / samplesPerPeriod + CountSlack)));
    const int buffer =
        std::clamp(int(std::llround(periods * samplesPerPeriod)), limits.smallestBuffer, memory);
    return {frequency, request,          rate,          buffer,
            periods,   samplesPerPeriod, buffer / rate, std::max(0.0, settings.settleSeconds)};
}

double SweepPlan::highestFrequency(const SweepSettings& settings, const CaptureLimits& limits) {
    const double fastest = limits.boardSampleRate(limits.highestRequestHertz);
    return fastest / std::max(1, settings.minimumSamplesPerPeriod);
}
