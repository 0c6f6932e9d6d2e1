#ifndef SWEEPANALYSIS_H
#define SWEEPANALYSIS_H

#include <QVector>

#include <limits>

// The landmarks of a measured frequency response: its peak and the frequencies where the gain
// falls 3 dB below the peak. Points whose gain is not a number are left out; frequencies are
// in the order of the sweep.
struct SweepAnalysis {
    static constexpr double CutoffDropDb = 3.0;

    // Index into the sweep's points, −1 without a measured point.
    int peakIndex = -1;
    double peakFrequency = std::numeric_limits<double>::quiet_NaN();
    double peakGainDb = std::numeric_limits<double>::quiet_NaN();
    // Every crossing of peak − 3 dB between two measured neighbours, placed by interpolating
    // the gain in dB linearly over the logarithm of the frequency: one for a low-pass or a
    // high-pass, two for a band-pass, none when the sweep never falls that far.
    QVector<double> cutoffFrequencies;

    static SweepAnalysis of(const QVector<double>& frequencies, const QVector<double>& gainsDb);
};

#endif // SWEEPANALYSIS_H
