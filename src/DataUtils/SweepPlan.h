#ifndef SWEEPPLAN_H
#define SWEEPPLAN_H

#include <QVector>

#include <cstdint>

// What the board's oscilloscope can be asked for. The defaults are the boards' own: a 72 MHz
// timer clock divided by a whole number (14 at the fastest, about 5.1 MSa/s), requests up to
// the 5 MHz that the sample rate control accepts, and 16384 samples of capture memory shared
// by the enabled channels, of which a capture takes 10 … 16384 per channel.
struct CaptureLimits {
    double timerClockHertz = 72000000.0;
    std::uint32_t fastestDivisor = 14;
    std::uint32_t slowestDivisor = 72000000;
    double highestRequestHertz = 5000000.0;
    int smallestBuffer = 10;
    int largestBuffer = 16384;
    int memorySamples = 16384;
    // The reference and the response.
    int channels = 2;

    // A clock that is not a positive number (a board may report anything), divisors out of
    // order or a memory without room for a capture plan nothing.
    bool isValid() const;
    int samplesPerChannel() const;
    // The rate the board's timer really makes of a requested one: the request travels as
    // whole hertz (below 10 kHz) or whole kilohertz, and the timer divides its clock by the
    // nearest whole number within its divisors.
    double boardSampleRate(double requestedHertz) const;
};

// What the user asks of a sweep.
struct SweepSettings {
    double startHertz = 10.0;
    double stopHertz = 100000.0;
    // Log-spaced points per decade, both ends included; totalPoints, when above 0, takes its
    // place and spreads that many points from start to stop.
    int pointsPerDecade = 10;
    int totalPoints = 0;
    // How long the circuit is given after each change of frequency before the capture.
    double settleSeconds = 0.01;
    // The capture holds at least this many whole periods, at least this many samples each
    // while the sample rate reaches that far.
    int minimumPeriods = 4;
    int minimumSamplesPerPeriod = 20;
};

// One point of a sweep: the generator's frequency and the capture to take of it.
struct SweepPoint {
    double frequency;
    // What the oscilloscope's sample rate is set to: a value the wire carries exactly.
    double requestedSampleRate;
    // What the board makes of it (CaptureLimits::boardSampleRate); the measurement takes the
    // rate the board reports, which is this one on a board with the default limits.
    double sampleRate;
    // Samples per channel: the whole number of periods nearest to filling the memory.
    int bufferSize;
    int periods;
    double samplesPerPeriod;
    double captureSeconds;
    double settleSeconds;
};

// The points of a sweep, log-spaced from start to stop (downwards if stop lies below start),
// each with a capture that holds whole periods at enough samples per period. Frequencies that
// are not positive finite numbers, or limits that are not valid, give an empty plan.
class SweepPlan {
public:
    // The plan never grows beyond this many points, whatever was typed.
    static constexpr int MaximumPoints = 10000;

    explicit SweepPlan(const SweepSettings& settings, const CaptureLimits& limits = {});

    const QVector<SweepPoint>& points() const { return planned; }
    // Settling and capturing all points: the time the physics takes, without the transfers.
    double physicalSeconds() const;

    static QVector<double> logSpacedFrequencies(double startHertz, double stopHertz, int count);
    static int pointCount(const SweepSettings& settings);
    static SweepPoint pointFor(double frequency, const SweepSettings& settings,
                               const CaptureLimits& limits);
    // The highest frequency captured at minimumSamplesPerPeriod by the fastest rate.
    static double highestFrequency(const SweepSettings& settings, const CaptureLimits& limits);

private:
    QVector<SweepPoint> planned;
};

#endif // SWEEPPLAN_H
