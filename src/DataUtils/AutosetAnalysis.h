#ifndef AUTOSETANALYSIS_H
#define AUTOSETANALYSIS_H

#include <QString>

// What a capture of the trigger channel says about the signal, for the oscilloscope's Auto: its
// strongest periodic component, its extremes and a guess at its shape.
struct AutosetFinding {
    enum Shape { NoShape, SineLike, SquareLike, TriangleLike };

    bool periodic = false;
    // Hertz; 0 without a periodic component.
    double frequency = 0.0;
    // Volts, as sampled.
    double minimum = 0.0;
    double maximum = 0.0;
    Shape shape = NoShape;
    // How many samples one period spans in the analysed capture; 0 without a period.
    double samplesPerPeriod = 0.0;
    // The capture moves, but too slowly to show a whole period: a slower capture may show one.
    bool slowChange = false;
};

// The sample rate and buffer size Auto chooses for a signal.
struct AutosetPlan {
    // What the sample rate control asks for: a rate that the frequency code carries exactly.
    float requestedRate = 0.0f;
    // The rate the board makes of it, its timer clock divided by a whole number.
    double boardRate = 0.0;
    int bufferSize = 0;
};

// Finds the strongest periodic component of a block of samples by its crossings of the middle
// between the extremes: a rising crossing counts once the signal has been below the middle by a
// tenth of the swing and rises above it by as much, so that noise on an edge does not count
// twice. The period is the mean spacing of the crossings; they must come at steady intervals, so
// that noise, whose crossings come at random, has none. The shape follows from how long the
// signal stays near its extremes: a square wave nearly always, a sine about 40 % of the time, a
// triangle 20 %.
namespace AutosetAnalysis {

// The periods the buffer shows after Auto, and how many it may show to count as a fit.
constexpr double TargetPeriods = 4.0;
// The fastest rate the sample rate control takes.
constexpr double HighestRequestedRate = 5000000.0;
constexpr double LowestRequestedRate = 1.0;
// The fewest samples Auto leaves in the buffer when the fastest rate still shows too many
// periods in the user's buffer.
constexpr int SmallestBuffer = 10;

// samples: volts; sampleRate: samples per second; minimumSwing: volts that a signal must swing
// to be more than the converter's noise on a flat line.
AutosetFinding analyse(const double* samples, int count, double sampleRate, double minimumSwing);

// The rate a board with the given timer clock makes when asked for a rate.
double boardRate(double requested, double timerClock);

// The rate (and, where the fastest rate is not fast enough, the smaller buffer) that shows about
// TargetPeriods periods of the frequency in at most bufferSize samples.
AutosetPlan planFor(double frequency, int bufferSize, double timerClock);

// The rate that fills bufferSize samples in the given time.
AutosetPlan planForDuration(double seconds, int bufferSize, double timerClock);

// "Auto: 1.000 kHz sine-like, 3.3 Vpp" or "Auto: no periodic signal".
QString describe(const AutosetFinding& finding);

} // namespace AutosetAnalysis

#endif // AUTOSETANALYSIS_H
