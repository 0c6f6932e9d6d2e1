#ifndef TONEMEASUREMENT_H
#define TONEMEASUREMENT_H

#include <QVector>

#include <cmath>
#include <limits>

// One sinusoid of a known frequency in a block of samples: its amplitude in volts peak and its
// phase in degrees, as the cosine x(t) = amplitude · cos(2π·f·t + phase) with t = 0 at the
// first sample. Invalid measurements carry NaN in every member.
struct Phasor {
    double amplitude;
    double phaseDegrees;
    // RMS, in volts, of what the sinusoid and the block's mean leave of the samples: noise,
    // harmonics and anything else at other frequencies.
    double residualRms;
    // Samples of the whole-period span that the measurement used.
    int samplesUsed;

    bool isValid() const { return std::isfinite(amplitude); }
};

// The single-bin transform at exactly the given frequency (hertz, the generator's real one), not
// at the nearest bin of a transform length. It spans the largest whole number of periods that
// fits in the block, ending on the sample nearest to the end of the last whole period. Where a
// period is not a whole number of samples, that span is off by a fraction of a sample, which
// would leak a little of the negative frequency and of the offset into the bin; the measurement
// solves for the cosine, the sine and the mean together (least squares over the span), which
// takes that leak out exactly and reduces to the plain transform of the bin, mean removed, when
// the span holds whole periods exactly.
//
// Invalid (NaN) when the block does not hold one whole period, when the frequency is not
// strictly between 0 and half the sample rate, or when a sample is not a finite number.
Phasor measureTone(const double* samples, int count, double sampleRate, double frequency);

// An angle in degrees brought into (−180, 180].
double wrapDegrees(double degrees);

// Gain and phase of a response against its stimulus at one frequency, from two channels of the
// same capture (sampled at the same instants).
struct ResponsePoint {
    double frequency;
    // 20·log10(response ÷ reference amplitude); NaN unless both amplitudes are above zero.
    double gainDb;
    // Response phase − reference phase, in (−180, 180]; unwrapped across a sweep separately.
    double phaseDegrees;
    double referenceAmplitude;
    double responseAmplitude;
    // How far the response stands above what its capture holds besides it: the ratio of the
    // sinusoid's RMS to the residual RMS, in dB. Infinite for a noiseless response.
    double responseSnrDb;

    bool isValid() const { return std::isfinite(gainDb) && std::isfinite(phaseDegrees); }
};

ResponsePoint measureResponse(const double* reference, const double* response, int count,
                              double sampleRate, double frequency);

// Removes the jumps of 360° that wrapping leaves between neighbouring points, one point at a
// time as a sweep delivers them: each phase is moved by whole turns to lie within 180° of the
// previous one. NaN (a point that could not be measured) passes through and leaves the
// reference where it was.
class PhaseUnwrapper {
public:
    double next(double wrappedDegrees);
    void reset();

private:
    double previous = NotStarted;
    static constexpr double NotStarted = std::numeric_limits<double>::quiet_NaN();
};

// The same over a whole sweep, in place.
void unwrapPhases(QVector<double>& degrees);

#endif // TONEMEASUREMENT_H
