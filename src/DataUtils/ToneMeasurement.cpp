#include "ToneMeasurement.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double DegreesPerRadian = 180.0 / Pi;
constexpr double FullTurn = 360.0;
constexpr double HalfTurn = 180.0;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// A period ending within this many samples of the block's end still counts as whole, so that
// a block of exactly k periods is not cut to k − 1 by rounding.
constexpr double WholePeriodSlack = 1e-9;
// Three unknowns (cosine, sine, mean) need at least three samples.
constexpr int MinimumSpan = 3;
// The rotating phasor is restarted from the exact angle this often, so that the rounding of the
// recurrence cannot add up over a long block.
constexpr int ResyncInterval = 256;
// Below this, relative to the span, the normal equations are singular: cosine and sine are
// not told apart (a frequency at half the sample rate, or a span too short).
constexpr double SingularDeterminant = 1e-9;

const Phasor InvalidTone{NaN, NaN, NaN, 0};

// Sums over the span: the normal equations of x ≈ a·cos + b·sin + m.
struct ToneSums {
    double cc = 0.0, ss = 0.0, cs = 0.0, c = 0.0, s = 0.0;
    double xc = 0.0, xs = 0.0, x = 0.0, xx = 0.0;
};

int wholePeriodSpan(int count, double samplesPerPeriod) {
    const double periods = std::floor(count / samplesPerPeriod + WholePeriodSlack);
    if (periods < 1.0)
        return 0;
    return int(std::min<double>(count, std::llround(periods * samplesPerPeriod)));
}

// The samples are taken relative to their own mean, so that a large offset does not cost the
// sums their precision.
ToneSums accumulate(const double* samples, int span, double radiansPerSample, double mean) {
    ToneSums sums;
    const double stepCos = std::cos(radiansPerSample);
    const double stepSin = std::sin(radiansPerSample);
    for (int start = 0; start < span; start += ResyncInterval) {
        double cosine = std::cos(radiansPerSample * start);
        double sine = std::sin(radiansPerSample * start);
        const int end = std::min(span, start + ResyncInterval);
        for (int n = start; n < end; ++n) {
            const double x = samples[n] - mean;
            sums.cc += cosine * cosine;
            sums.ss += sine * sine;
            sums.cs += cosine * sine;
            sums.c += cosine;
            sums.s += sine;
            sums.xc += x * cosine;
            sums.xs += x * sine;
            sums.x += x;
            sums.xx += x * x;
            const double nextCosine = cosine * stepCos - sine * stepSin;
            sine = sine * stepCos + cosine * stepSin;
            cosine = nextCosine;
        }
    }
    return sums;
}

double determinant3(const std::array<double, 9>& m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Cramer's rule on the symmetric 3 × 3 system; false when it is singular.
bool solveNormalEquations(const ToneSums& sums, int span, std::array<double, 3>& solution) {
    const std::array<double, 9> matrix{sums.cc, sums.cs, sums.c, sums.cs,     sums.ss,
                                       sums.s,  sums.c,  sums.s, double(span)};
    const std::array<double, 3> rhs{sums.xc, sums.xs, sums.x};
    const double det = determinant3(matrix);
    const double scale = double(span) * span * span;
    if (!(std::fabs(det) > SingularDeterminant * scale))
        return false;
    for (int column = 0; column < 3; ++column) {
        std::array<double, 9> replaced = matrix;
        for (int row = 0; row < 3; ++row)
            replaced[size_t(row * 3 + column)] = rhs[size_t(row)];
        solution[size_t(column)] = determinant3(replaced) / det;
    }
    return true;
}

double meanOf(const double* samples, int count) {
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += samples[i];
    return sum / count;
}

} // namespace

Phasor measureTone(const double* samples, int count, double sampleRate, double frequency) {
    if (!samples || count < MinimumSpan || !(sampleRate > 0.0) || !std::isfinite(sampleRate) ||
        !(frequency > 0.0) || !(frequency < 0.5 * sampleRate))
        return InvalidTone;
    const int span = wholePeriodSpan(count, sampleRate / frequency);
    if (span < MinimumSpan)
        return InvalidTone;
    const double mean = meanOf(samples, span);
    if (!std::isfinite(mean))
        return InvalidTone;
    const double radiansPerSample = 2.0 * Pi * frequency / sampleRate;
    const ToneSums sums = accumulate(samples, span, radiansPerSample, mean);
    std::array<double, 3> solution{};
    if (!solveNormalEquations(sums, span, solution))
        return InvalidTone;
    const double a = solution[0];
    const double b = solution[1];
    const double fitted = a * sums.xc + b * sums.xs + solution[2] * sums.x;
    const double residual = std::max(0.0, sums.xx - fitted);
    // x = a·cos θ + b·sin θ = A·cos(θ + φ) with A·cos φ = a and A·sin φ = −b.
    return {std::hypot(a, b), std::atan2(-b, a) * DegreesPerRadian, std::sqrt(residual / span),
            span};
}

double wrapDegrees(double degrees) {
    if (!std::isfinite(degrees))
        return NaN;
    double wrapped = std::fmod(degrees, FullTurn);
    if (wrapped > HalfTurn)
        wrapped -= FullTurn;
    else if (wrapped <= -HalfTurn)
        wrapped += FullTurn;
    return wrapped;
}

ResponsePoint measureResponse(const double* reference, const double* response, int count,
                              double sampleRate, double frequency) {
    const Phasor stimulus = measureTone(reference, count, sampleRate, frequency);
    const Phasor output = measureTone(response, count, sampleRate, frequency);
    const bool measurable = stimulus.amplitude > 0.0 && output.amplitude > 0.0;
    const double gainDb =
        measurable ? 20.0 * std::log10(output.amplitude / stimulus.amplitude) : NaN;
    const double phase =
        measurable ? wrapDegrees(output.phaseDegrees - stimulus.phaseDegrees) : NaN;
    double snrDb = NaN;
    if (output.isValid())
        snrDb = output.residualRms > 0.0
                    ? 20.0 * std::log10(output.amplitude / std::sqrt(2.0) / output.residualRms)
                    : Infinity;
    return {frequency, gainDb, phase, stimulus.amplitude, output.amplitude, snrDb};
}

double PhaseUnwrapper::next(double wrappedDegrees) {
    if (!std::isfinite(wrappedDegrees))
        return wrappedDegrees;
    if (std::isnan(previous)) {
        previous = wrappedDegrees;
        return previous;
    }
    const double turns = std::round((previous - wrappedDegrees) / FullTurn);
    previous = wrappedDegrees + turns * FullTurn;
    return previous;
}

void PhaseUnwrapper::reset() {
    previous = NotStarted;
}

void unwrapPhases(QVector<double>& degrees) {
    PhaseUnwrapper unwrapper;
    for (double& value : degrees)
        value = unwrapper.next(value);
}
