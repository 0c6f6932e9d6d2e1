/*
 * Finds a sweep's highest gain in one pass, then in a second the frequencies where the gain
 * crosses the level that peak sets; both passes skip the same points.
 */
#include "SweepAnalysis.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the gain crosses the level between two points, on a logarithmic frequency axis.
double crossing(double lowFrequency, double lowGain, double highFrequency, double highGain,
                double level) {
    // The gains lie on different sides of the level, so the divisor is not zero. From 1000 Hz at
    // -1 dB to 10000 Hz at -5 dB, level -3 gives share 0.5 and about 3162 Hz.
    const double share = (level - lowGain) / (highGain - lowGain);
    return lowFrequency * std::pow(highFrequency / lowFrequency, share);
}

} // namespace

SweepAnalysis SweepAnalysis::of(const QVector<double>& frequencies,
                                const QVector<double>& gainsDb) {
    SweepAnalysis analysis;
    const int count = std::min(frequencies.size(), gainsDb.size());
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(gainsDb[i]) || !(frequencies[i] > 0.0))
            continue;
        // peakGainDb starts as NaN, which no gain exceeds, so the index test admits the first
        // point; equal peaks keep the earlier one.
        if (analysis.peakIndex < 0 || gainsDb[i] > analysis.peakGainDb) {
            analysis.peakIndex = i;
            analysis.peakGainDb = gainsDb[i];
            analysis.peakFrequency = frequencies[i];
        }
    }
    if (analysis.peakIndex < 0)
        return analysis;
    const double level = analysis.peakGainDb - CutoffDropDb;
    int previous = -1;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(gainsDb[i]) || !(frequencies[i] > 0.0))
            continue;
        if (previous >= 0) {
            const bool wasAbove = gainsDb[previous] >= level;
            const bool isAbove = gainsDb[i] >= level;
            if (wasAbove != isAbove)
                analysis.cutoffFrequencies.append(crossing(frequencies[previous], gainsDb[previous],
                                                           frequencies[i], gainsDb[i], level));
        }
        // Skipped points do not get here, so a crossing can bridge them.
        previous = i;
    }
    return analysis;
}
