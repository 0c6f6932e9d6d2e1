#include "AutosetProcedure.h"

#include <algorithm>

namespace {

// A signal the fast capture misses has fewer than this many periods in it; the medium rate
// gives each of them at least this many samples.
constexpr double FewestPeriodsSeen = 3.0;
constexpr double SamplesPerPeriodAtMedium = 10.0;
// The slow capture spans this long: two periods of a signal of a little more than 1 Hz.
constexpr double SlowCaptureSeconds = 1.6;
// A signal found with fewer samples a period is looked at once more before the result is set.
constexpr double RefineBelowSamplesPerPeriod = 8.0;

} // namespace

AutosetProcedure::AutosetProcedure(int buffer, int limit, double clock)
    : userBuffer(std::max(1, std::min(buffer, limit))), memoryLimit(std::max(1, limit)),
      timerClock(clock) {
    search(Step::Fast, AutosetAnalysis::HighestRequestedRate);
}

void AutosetProcedure::search(Step nextStep, double rate) {
    step = nextStep;
    const int samples = std::min(SearchBuffer, memoryLimit);
    next = AutosetAnalysis::planForDuration(samples / rate, samples, timerClock);
}

bool AutosetProcedure::take(const double* samples, int count, double sampleRate,
                            double minimumSwing) {
    ++taken;
    const AutosetFinding finding =
        AutosetAnalysis::analyse(samples, count, sampleRate, minimumSwing);
    if (step == Step::Refine)
        return finish(finding.periodic ? finding : found);
    if (finding.periodic) {
        const AutosetPlan plan =
            AutosetAnalysis::planFor(finding.frequency, userBuffer, timerClock);
        // A capture at a rate no faster shows the signal no better.
        if (finding.samplesPerPeriod >= RefineBelowSamplesPerPeriod || plan.boardRate <= sampleRate)
            return finish(finding);
        found = finding;
        step = Step::Refine;
        next = plan;
        return true;
    }
    if (step == Step::Fast) {
        const double fastest = sampleRate > 0.0 ? sampleRate : next.boardRate;
        search(Step::Medium,
               SamplesPerPeriodAtMedium * FewestPeriodsSeen * fastest / std::max(count, 1));
        return true;
    }
    if (step == Step::Medium && finding.slowChange) {
        search(Step::Slow, std::min(SearchBuffer, memoryLimit) / SlowCaptureSeconds);
        return true;
    }
    return finish(finding);
}

bool AutosetProcedure::finish(const AutosetFinding& finding) {
    found = finding;
    final = finding.periodic
                ? AutosetAnalysis::planFor(finding.frequency, userBuffer, timerClock)
                : AutosetAnalysis::planForDuration(FlatSignalSeconds, userBuffer, timerClock);
    return false;
}
