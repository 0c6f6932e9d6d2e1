#include "AutosetAnalysis.h"

#include "DataConverter.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

// Auto's line is the window's text: it is translated with the window's own.
QString tr(const char* text) {
    return QCoreApplication::translate("AutosetAnalysis", text);
}

// Fraction of the swing between the middle and either switching threshold.
constexpr double Hysteresis = 0.1;
// Crossings that come further apart than this fraction of their mean spacing, in the standard
// deviation of the spacings, are not the beat of a periodic signal.
constexpr double MostIrregularity = 0.15;
// Three rising crossings make two whole periods.
constexpr int FewestCrossings = 3;
// Closer crossings cannot be told from the sampling's own pattern.
constexpr double FewestSamplesPerPeriod = 3.0;
// Below this many samples a period, the samples of a signal near half the sampling rate can form
// a slower pattern that the hysteresis follows; the plain crossings of the middle then come more
// often than the counted ones, and the capture tells no period for sure.
constexpr double SparseSamplesPerPeriod = 8.0;
constexpr double MostPlainCrossingsPerCounted = 1.25;
// A sample this far from the middle, in halves of the swing, lies near an extreme.
constexpr double NearExtreme = 0.8;
// The share of the time near the extremes above which a signal is square-like, and above which
// (but below the first) it is sine-like; a sine spends 41 %, a triangle 20 %.
constexpr double SquareShare = 0.7;
constexpr double SineShare = 0.3;
// A signal whose samples step less than this fraction of its swing on average changes slowly;
// noise jumps by about a third of its swing from sample to sample.
constexpr double SlowStep = 0.05;
// The frequency code carries whole hertz below this rate and whole kilohertz from it on.
constexpr double KilohertzCodeFrom = 10000.0;
constexpr double Kilo = 1000.0;
constexpr int FrequencyDecimals = 3;
constexpr int PeakToPeakDecimals = 1;

struct Crossings {
    int count = 0;
    double first = 0.0;
    double last = 0.0;
    double spacingSum = 0.0;
    double spacingSquares = 0.0;

    void add(double position) {
        if (count > 0) {
            const double spacing = position - last;
            spacingSum += spacing;
            spacingSquares += spacing * spacing;
        } else {
            first = position;
        }
        last = position;
        ++count;
    }
    double meanSpacing() const { return spacingSum / (count - 1); }
    double irregularity() const {
        const double mean = meanSpacing();
        const double variance = std::max(0.0, spacingSquares / (count - 1) - mean * mean);
        return std::sqrt(variance) / mean;
    }
};

// Each rising crossing is placed where the signal passes the middle, between two samples.
Crossings risingCrossings(const double* samples, int count, double middle, double hysteresis) {
    Crossings crossings;
    bool below = false;
    for (int i = 0; i < count; ++i) {
        if (samples[i] < middle - hysteresis) {
            below = true;
        } else if (below && samples[i] > middle + hysteresis) {
            int above = i;
            while (samples[above - 1] >= middle)
                --above;
            const double from = samples[above - 1];
            crossings.add(above - 1 + (middle - from) / (samples[above] - from));
            below = false;
        }
    }
    return crossings;
}

// Rising passes through the middle without hysteresis, from one sample to the next.
int plainCrossings(const double* samples, int from, int to, double middle) {
    int count = 0;
    for (int i = std::max(from, 1); i <= to; ++i) {
        if (samples[i - 1] < middle && samples[i] >= middle)
            ++count;
    }
    return count;
}

bool sparseAndAmbiguous(const double* samples, const Crossings& crossings, double middle) {
    if (crossings.meanSpacing() >= SparseSamplesPerPeriod)
        return false;
    const int plain = plainCrossings(samples, int(std::ceil(crossings.first)),
                                     int(std::floor(crossings.last)), middle);
    return plain > MostPlainCrossingsPerCounted * (crossings.count - 1);
}

AutosetFinding::Shape shapeOf(const double* samples, int from, int to, double middle,
                              double halfSwing) {
    int near = 0;
    for (int i = from; i < to; ++i) {
        if (std::fabs(samples[i] - middle) > NearExtreme * halfSwing)
            ++near;
    }
    const double share = double(near) / (to - from);
    if (share > SquareShare)
        return AutosetFinding::SquareLike;
    if (share > SineShare)
        return AutosetFinding::SineLike;
    return AutosetFinding::TriangleLike;
}

double meanStep(const double* samples, int count) {
    double steps = 0.0;
    for (int i = 1; i < count; ++i)
        steps += std::fabs(samples[i] - samples[i - 1]);
    return steps / (count - 1);
}

// The nearest rate that the frequency code carries without loss.
double codedRate(double hertz) {
    const double bounded = std::clamp(hertz, AutosetAnalysis::LowestRequestedRate,
                                      AutosetAnalysis::HighestRequestedRate);
    const double wholeHertz = std::round(bounded);
    if (wholeHertz < KilohertzCodeFrom)
        return wholeHertz;
    return std::round(bounded / Kilo) * Kilo;
}

QString shapeName(AutosetFinding::Shape shape) {
    switch (shape) {
    case AutosetFinding::SineLike:
        return tr("sine-like");
    case AutosetFinding::SquareLike:
        return tr("square-like");
    case AutosetFinding::TriangleLike:
        return tr("triangle-like");
    case AutosetFinding::NoShape:
        break;
    }
    return QString();
}

} // namespace

namespace AutosetAnalysis {

AutosetFinding analyse(const double* samples, int count, double sampleRate, double minimumSwing) {
    AutosetFinding finding;
    if (count < 2 || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return finding;
    const auto [lowest, highest] = std::minmax_element(samples, samples + count);
    finding.minimum = *lowest;
    finding.maximum = *highest;
    const double swing = finding.maximum - finding.minimum;
    // A sample that is no number makes the extremes none either.
    if (!std::isfinite(swing) || swing < minimumSwing || !(swing > 0.0))
        return finding;

    const double middle = (finding.minimum + finding.maximum) / 2.0;
    const Crossings crossings = risingCrossings(samples, count, middle, Hysteresis * swing);
    const bool periodic = crossings.count >= FewestCrossings &&
                          crossings.meanSpacing() >= FewestSamplesPerPeriod &&
                          crossings.irregularity() <= MostIrregularity &&
                          !sparseAndAmbiguous(samples, crossings, middle);
    if (!periodic) {
        finding.slowChange = meanStep(samples, count) < SlowStep * swing;
        return finding;
    }
    finding.periodic = true;
    finding.samplesPerPeriod = crossings.meanSpacing();
    finding.frequency = sampleRate / finding.samplesPerPeriod;
    // Whole periods only, so that a part of one does not tip the share.
    finding.shape = shapeOf(samples, int(std::ceil(crossings.first)),
                            int(std::floor(crossings.last)), middle, swing / 2.0);
    return finding;
}

double boardRate(double requested, double timerClock) {
    const double divisor = std::max(1.0, std::round(timerClock / requested));
    return timerClock / divisor;
}

AutosetPlan planFor(double frequency, int bufferSize, double timerClock) {
    AutosetPlan plan;
    const double ideal = frequency * bufferSize / TargetPeriods;
    plan.requestedRate = float(codedRate(ideal));
    plan.boardRate = boardRate(plan.requestedRate, timerClock);
    plan.bufferSize = bufferSize;
    if (ideal > HighestRequestedRate) {
        const int fitting = int(std::lround(TargetPeriods * plan.boardRate / frequency));
        plan.bufferSize = std::clamp(fitting, SmallestBuffer, bufferSize);
    }
    return plan;
}

AutosetPlan planForDuration(double seconds, int bufferSize, double timerClock) {
    AutosetPlan plan;
    plan.requestedRate = float(codedRate(bufferSize / seconds));
    plan.boardRate = boardRate(plan.requestedRate, timerClock);
    plan.bufferSize = bufferSize;
    return plan;
}

QString describe(const AutosetFinding& finding) {
    if (!finding.periodic)
        return tr("Auto: no periodic signal");
    double scaled = 0.0;
    const char* prefix = DataConverter::getUnitPrefix(finding.frequency, &scaled);
    return tr("Auto: %1 %2Hz %3, %4 Vpp")
        .arg(scaled, 0, 'f', FrequencyDecimals)
        .arg(QString::fromLatin1(prefix), shapeName(finding.shape))
        .arg(finding.maximum - finding.minimum, 0, 'f', PeakToPeakDecimals);
}

} // namespace AutosetAnalysis
