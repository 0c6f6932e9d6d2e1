// The oscilloscope's Auto as arithmetic: what a capture says about the signal, and the rate
// that shows it, from synthetic captures without a window.

#include "AutosetAnalysis.h"
#include "AutosetProcedure.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Synthesises sampled voltages with known frequency, levels, noise and phase, and checks what
// AutosetAnalysis and AutosetProcedure make of them. Each test's data slot fills a table of
// Capture values with expected results, and the test slot turns a row into samples and compares
// the finding. The analysis tests use one capture at a fixed rate. The procedure tests instead run
// a loop in which the procedure chooses each rate and buffer size and is fed a fresh capture until
// it says it is done. The random numbers have fixed seeds, so a failing row fails the same way on
// each run.
constexpr double FullScale = 3.3;
// The converter's noise on a flat line is a few millivolts; a signal must swing more.
constexpr double MinimumSwing = 0.033;
// Hertz. A board rate is this clock divided by a whole number, so most requested rates are met
// only approximately.
constexpr double TimerClock = 72e6;
// Relative: 0.01 allows a 1 kHz signal to be measured between 990 and 1010 Hz.
constexpr double FrequencyTolerance = 0.01;
// Absolute, in volts, unlike the frequency tolerance.
constexpr double VoltsTolerance = 0.05;

enum class Wave { Sine, Square, Triangle, Flat, Noise };

// A repeatable pseudo-random number in [0, 1), so that every run sees the same captures.
double uniform(quint64& state) {
    // The unsigned multiplication wraps modulo 2^64, which the generator relies on. The caller
    // owns the state, so separate sequences do not disturb each other.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Dropping 11 bits leaves 53, which a double holds exactly, so the quotient cannot round up to
    // 1.0.
    return double(state >> 11) / double(1ULL << 53);
}

// Describes both the signal and how it is sampled. The defaults give 100 samples a period and
// 10.24 periods in the buffer.
struct Capture {
    Wave wave = Wave::Sine;
    double frequency = 1000.0;
    double rate = 100000.0;
    int count = 1024;
    // The levels are those of the wave before noise; a flat wave sits midway between them, so flat
    // rows set both to the same voltage.
    double low = 0.0;
    double high = FullScale;
    // Peak-to-peak of the added noise, volts.
    double noise = 0.004;
    // In periods, not radians: 0.3 starts a square wave inside its high half, away from both
    // edges.
    double phase = 0.3;
};

// Computes each sample as the middle level plus the scaled shape plus noise. The shape runs from
// -1 to 1, so low and high are reached at its ends.
std::vector<double> samplesOf(const Capture& capture) {
    std::vector<double> samples(size_t(capture.count));
    // Restarting from the same seed on each call makes equal captures give equal samples, and
    // gives successive captures of a procedure run the same noise sequence.
    quint64 state = 12345;
    const double middle = (capture.low + capture.high) / 2.0;
    const double half = (capture.high - capture.low) / 2.0;
    for (int i = 0; i < capture.count; ++i) {
        const double cycles = capture.frequency * i / capture.rate + capture.phase;
        // The fraction of the current period, in [0, 1), which the square and triangle shapes are
        // built from.
        const double within = cycles - std::floor(cycles);
        double shape = 0.0;
        switch (capture.wave) {
        case Wave::Sine:
            shape = std::sin(2.0 * M_PI * cycles);
            break;
        case Wave::Square:
            shape = within < 0.5 ? 1.0 : -1.0;
            break;
        case Wave::Triangle:
            // Rises from -1 to 1 in the first half and falls back in the second; both branches
            // give 1 at 0.5, so there is no jump.
            shape = within < 0.5 ? 4.0 * within - 1.0 : 3.0 - 4.0 * within;
            break;
        case Wave::Flat:
            shape = 0.0;
            break;
        case Wave::Noise:
            // Draws from the same state as the added noise below, so a noise wave uses two numbers
            // a sample.
            shape = 2.0 * uniform(state) - 1.0;
            break;
        }
        // Centred on zero: the default 0.004 V moves a sample by at most 2 mV either way, so
        // measured extremes can lie slightly outside low and high.
        samples[size_t(i)] = middle + half * shape + capture.noise * (uniform(state) - 0.5);
    }
    return samples;
}

AutosetFinding analyse(const Capture& capture) {
    const std::vector<double> samples = samplesOf(capture);
    return AutosetAnalysis::analyse(samples.data(), int(samples.size()), capture.rate,
                                    MinimumSwing);
}

// Leaves levels, noise and phase at their defaults: 0 to 3.3 V, 4 mV and 0.3 of a period. Callers
// change those on the returned copy.
Capture periodic(Wave wave, double frequency, double rate, int count) {
    Capture capture;
    capture.wave = wave;
    capture.frequency = frequency;
    capture.rate = rate;
    capture.count = count;
    return capture;
}

// The periodic waves and the shape each must read as.
struct PeriodicWave {
    const char* name;
    Wave wave;
    AutosetFinding::Shape shape;
};
const PeriodicWave PeriodicWaves[] = {{"sine", Wave::Sine, AutosetFinding::SineLike},
                                      {"square", Wave::Square, AutosetFinding::SquareLike},
                                      {"triangle", Wave::Triangle, AutosetFinding::TriangleLike}};

// The captures a board takes of a signal at the rates the procedure asks for, each at another
// phase, until the procedure is done.
struct ProcedureRun {
    // Has no default here, so a run is built by passing a configured procedure, and the count
    // starts at 0.
    AutosetProcedure procedure;
    // Counted by the loop itself, so that the test can compare it with the procedure's own count.
    int captures = 0;
};

// Plays the board: asks for a plan, samples the signal as planned and hands the samples back,
// until take returns false. The signal is a copy, so the caller's levels and frequency remain to
// compare with.
void runProcedure(ProcedureRun& run, Capture signal, int memoryLimit) {
    quint64 phases = 777;
    // The bound is twice the permitted number, so a procedure that does not finish still ends the
    // loop, and the excess shows up as a failed check instead of a hang.
    for (int capture = 0; capture < 2 * AutosetProcedure::MostCaptures; ++capture) {
        const AutosetPlan& plan = run.procedure.nextCapture();
        // The samples are made and reported at the rate the board's divider reaches, not the
        // requested one; using the request would shift the measured frequency.
        signal.rate = AutosetAnalysis::boardRate(plan.requestedRate, TimerClock);
        signal.count = std::min(plan.bufferSize, memoryLimit);
        signal.phase = uniform(phases);
        const std::vector<double> samples = samplesOf(signal);
        // Counted before take, so the capture that finishes the procedure is included.
        ++run.captures;
        if (!run.procedure.take(samples.data(), signal.count, signal.rate, MinimumSwing))
            return;
    }
}

} // namespace

// QTest stores table cells by metatype, so both types must be declared before addColumn and QFETCH
// use them.
Q_DECLARE_METATYPE(Capture)
Q_DECLARE_METATYPE(AutosetFinding::Shape)

class TestAutosetAnalysis : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row,
    // so the two names must be changed together. A slot without such a partner runs once.
    void periodicSignalsHaveTheirFrequencyExtremesAndShape_data();
    void periodicSignalsHaveTheirFrequencyExtremesAndShape();
    void signalsWithoutAPeriodHaveNone_data();
    void signalsWithoutAPeriodHaveNone();
    void signalsNearTheSamplingRateNeverReadAWrongFrequency_data();
    void signalsNearTheSamplingRateNeverReadAWrongFrequency();
    void thePlanShowsAboutFourPeriods_data();
    void thePlanShowsAboutFourPeriods();
    void aDurationGivesTheRateThatFillsTheBuffer();
    void theFindingIsSaidInOneLine_data();
    void theFindingIsSaidInOneLine();
    void theProcedureFitsEverySignalInFewCaptures_data();
    void theProcedureFitsEverySignalInFewCaptures();
    void signalsWithoutAPeriodEndInAutoMode_data();
    void signalsWithoutAPeriodEndInAutoMode();
};

void TestAutosetAnalysis::periodicSignalsHaveTheirFrequencyExtremesAndShape_data() {
    QTest::addColumn<Capture>("capture");
    QTest::addColumn<AutosetFinding::Shape>("shape");
    // From barely two periods to hundreds, and from a few samples a period to thousands.
    const struct {
        // For example, 3 Hz at 1000 Sa/s for 1024 samples holds about 3.1 periods, while 1 kHz at
        // 5500 Sa/s has just 5.5 samples in each.
        double frequency;
        double rate;
        int count;
    } timings[] = {{10.0, 2560.0, 1024},     {100.0, 37600.0, 4096}, {1000.0, 37600.0, 4096},
                   {1000.0, 256000.0, 1024}, {2.5e4, 5.14e6, 4096},  {1e5, 5.14e6, 206},
                   {1e6, 5.14e6, 4096},      {3.0, 1000.0, 1024},    {777.0, 10000.0, 1000},
                   {1000.0, 5500.0, 4096},   {3.7e3, 37600.0, 4096}, {12.0, 10000.0, 16384}};
    for (const PeriodicWave& wave : PeriodicWaves) {
        for (const auto& timing : timings) {
            QTest::addRow("%s %g Hz at %g Sa/s, %d samples", wave.name, timing.frequency,
                          timing.rate, timing.count)
                << periodic(wave.wave, timing.frequency, timing.rate, timing.count) << wave.shape;
        }
    }
    Capture offset = periodic(Wave::Sine, 500.0, 50000.0, 1024);
    // The swing is 0.8 V around 5.2 V, so neither zero nor half of full scale lies within the
    // wave.
    offset.low = 4.8;
    offset.high = 5.6;
    QTest::newRow("a small sine on a display offset") << offset << AutosetFinding::SineLike;
    Capture noisy = periodic(Wave::Square, 100.0, 37600.0, 4096);
    // Each sample moves by up to 0.15 V, far more than MinimumSwing, so noise alone could pass for
    // a swing on the flat halves.
    noisy.noise = 0.3;
    QTest::newRow("a square wave with much noise on it") << noisy << AutosetFinding::SquareLike;
    Capture pulses = periodic(Wave::Square, 100.0, 37600.0, 4096);
    // At 376 samples a period the edges now coincide with sample instants, and the first sample is
    // already at the high level.
    pulses.phase = 0.0;
    QTest::newRow("a square wave starting on its edge") << pulses << AutosetFinding::SquareLike;
}

void TestAutosetAnalysis::periodicSignalsHaveTheirFrequencyExtremesAndShape() {
    QFETCH(Capture, capture);
    QFETCH(AutosetFinding::Shape, shape);
    const AutosetFinding finding = analyse(capture);
    QVERIFY(finding.periodic);
    QVERIFY2(std::fabs(finding.frequency / capture.frequency - 1.0) < FrequencyTolerance,
             qPrintable(QString::number(finding.frequency)));
    QCOMPARE(finding.shape, shape);
    // Sparse samples of a sine or a triangle need not hit the peaks exactly.
    const double peakRoom = VoltsTolerance + (capture.high - capture.low) * 0.1;
    QVERIFY(std::fabs(finding.maximum - capture.high) < peakRoom);
    QVERIFY(std::fabs(finding.minimum - capture.low) < peakRoom);
    QVERIFY(std::fabs(finding.samplesPerPeriod - capture.rate / capture.frequency) <
            capture.rate / capture.frequency * FrequencyTolerance);
}

void TestAutosetAnalysis::signalsWithoutAPeriodHaveNone_data() {
    QTest::addColumn<Capture>("capture");
    // Tells a signal that changes too slowly for this capture from one with nothing to show; both
    // must read as not periodic.
    QTest::addColumn<bool>("slowChange");
    Capture flat;
    flat.wave = Wave::Flat;
    flat.low = flat.high = 1.0;
    QTest::newRow("a fixed 1.0 V with the converter's noise") << flat << false;
    Capture quiet = flat;
    quiet.noise = 0.0;
    QTest::newRow("a fixed voltage without noise") << quiet << false;
    Capture noise;
    noise.wave = Wave::Noise;
    noise.noise = 0.0;
    QTest::newRow("noise over the whole range") << noise << false;
    Capture smallNoise = noise;
    // 0.2 V is well above MinimumSwing, so the swing alone cannot rule this row out.
    smallNoise.low = 1.0;
    smallNoise.high = 1.2;
    QTest::newRow("noise of 0.2 V") << smallNoise << false;
    // 4096 samples at 112800 Sa/s last 36 ms, or 0.36 of a 100 ms period.
    QTest::newRow("a third of a period of a sine")
        << periodic(Wave::Sine, 10.0, 37600.0 * 3.0, 4096) << true;
    QTest::newRow("one and a half periods of a sine")
        << periodic(Wave::Sine, 1.5, 4096.0, 4096) << true;
    // The capture runs from 0.3 to about 1.39 periods, so it holds one falling and one rising edge
    // and no two in the same direction.
    QTest::newRow("one edge of a square wave")
        << periodic(Wave::Square, 10.0, 37600.0, 4096) << true;
    QTest::newRow("a sine too small to tell from noise") << [] {
        Capture tiny = periodic(Wave::Sine, 1000.0, 100000.0, 1024);
        tiny.low = 1.0;
        // 20 mV of sine and 4 mV of noise stay below the 33 mV of MinimumSwing, so this counts as
        // no signal, not as a slow change.
        tiny.high = 1.02;
        return tiny;
    }() << false;
    QTest::newRow("a single sample") << periodic(Wave::Sine, 1000.0, 100000.0, 1) << false;
}

void TestAutosetAnalysis::signalsWithoutAPeriodHaveNone() {
    QFETCH(Capture, capture);
    QFETCH(bool, slowChange);
    const AutosetFinding finding = analyse(capture);
    QVERIFY(!finding.periodic);
    // QCOMPARE allows doubles a relative difference only, so against 0.0 nothing but zero passes.
    QCOMPARE(finding.frequency, 0.0);
    QCOMPARE(finding.shape, AutosetFinding::NoShape);
    QCOMPARE(finding.slowChange, slowChange);
}

// A signal between a third of the sampling rate and half of it has too few samples a period for
// its crossings to be sure, and its samples may form a slower pattern; such a capture must not
// read as that slower signal. (Beyond half the rate a capture cannot tell a signal from its
// alias: Auto looks at the fastest rate first.)
void TestAutosetAnalysis::signalsNearTheSamplingRateNeverReadAWrongFrequency_data() {
    QTest::addColumn<Capture>("capture");
    const double rate = 37600.0;
    // At 0.4 of the rate there are 2.5 samples a period and the samples repeat every five, which
    // could be taken for a signal of half the frequency.
    for (double share : {0.3, 0.31, 0.34, 0.37, 0.4, 0.42, 0.45, 0.47, 0.49, 0.5}) {
        for (Wave wave : {Wave::Sine, Wave::Square, Wave::Triangle}) {
            QTest::addRow("%g of the rate, shape %d", share, int(wave))
                << periodic(wave, share * rate, rate, 4096);
        }
    }
}

void TestAutosetAnalysis::signalsNearTheSamplingRateNeverReadAWrongFrequency() {
    QFETCH(Capture, capture);
    const AutosetFinding finding = analyse(capture);
    // Finding no period is an acceptable answer here; only a wrong frequency fails.
    if (finding.periodic) {
        QVERIFY2(std::fabs(finding.frequency / capture.frequency - 1.0) < FrequencyTolerance,
                 qPrintable(QString::number(finding.frequency)));
    }
}

void TestAutosetAnalysis::thePlanShowsAboutFourPeriods_data() {
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<double>("clock");
    QTest::addColumn<int>("expectedBuffer");
    for (double frequency : {1.0, 10.0, 100.0, 1000.0, 10000.0, 12345.0, 40000.0}) {
        for (int buffer : {100, 1024, 16384}) {
            // Four periods across the buffer need frequency * buffer / 4 samples a second: 256000
            // for 1 kHz in 1024 samples. Above the highest rate the buffer has to shrink, and -1
            // leaves its exact size unchecked.
            const bool tooFast = frequency * buffer / 4.0 > AutosetAnalysis::HighestRequestedRate;
            QTest::addRow("%g Hz in %d samples", frequency, buffer)
                << frequency << buffer << TimerClock << (tooFast ? -1 : buffer);
        }
    }
    // Filling 1024 samples would need 25.6 MSa/s. 206 samples are 51.5 a period, which needs about
    // 5.15 MSa/s.
    QTest::newRow("100 kHz in 1024 samples: a smaller buffer") << 1e5 << 1024 << TimerClock << 206;
    QTest::newRow("1 MHz in 1024 samples: 21 samples") << 1e6 << 1024 << TimerClock << 21;
    QTest::newRow("5 MHz: the smallest buffer")
        << 5e6 << 1024 << TimerClock << AutosetAnalysis::SmallestBuffer;
    // Four periods need about 768 kSa/s, and 48 MHz over that is 62.5, so the divider cannot meet
    // the rate exactly.
    QTest::newRow("a board with a 48 MHz clock") << 3000.0 << 1024 << 48e6 << 1024;
}

void TestAutosetAnalysis::thePlanShowsAboutFourPeriods() {
    QFETCH(double, frequency);
    QFETCH(int, bufferSize);
    QFETCH(double, clock);
    QFETCH(int, expectedBuffer);
    const AutosetPlan plan = AutosetAnalysis::planFor(frequency, bufferSize, clock);
    if (expectedBuffer > 0)
        QCOMPARE(plan.bufferSize, expectedBuffer);
    QVERIFY(plan.bufferSize <= bufferSize);
    QVERIFY(plan.requestedRate <= float(AutosetAnalysis::HighestRequestedRate));
    QVERIFY(plan.requestedRate >= float(AutosetAnalysis::LowestRequestedRate));
    // The frequency code carries the requested rate as it is.
    const double rate = plan.requestedRate;
    // Below 10000 the rate must be a whole number of hertz, and from there on a whole number of
    // kilohertz.
    const double unit = rate < 10000.0 ? 1.0 : 1000.0;
    QCOMPARE(std::fmod(rate, unit), 0.0);
    // For a request of 256000 at 72 MHz the divider is 281.25, rounded to 281, which gives about
    // 256228 Sa/s.
    QCOMPARE(plan.boardRate, clock / std::round(clock / plan.requestedRate));
    const double periods = frequency * plan.bufferSize / plan.boardRate;
    // Rounding the rate moves the count away from four, hence the range. At the smallest buffer
    // the signal may be too fast for it, so the count is not checked.
    if (plan.bufferSize > AutosetAnalysis::SmallestBuffer)
        QVERIFY2(periods > 3.0 && periods < 5.0, qPrintable(QString::number(periods)));
}

void TestAutosetAnalysis::aDurationGivesTheRateThatFillsTheBuffer() {
    // 1024 samples in 0.1 s would be 10240 Sa/s, which becomes 10000 in whole kilohertz; 72 MHz
    // divides by 7200 to exactly that.
    const AutosetPlan plan = AutosetAnalysis::planForDuration(0.1, 1024, TimerClock);
    QCOMPARE(plan.requestedRate, 10000.0f);
    QCOMPARE(plan.boardRate, 10000.0);
    QCOMPARE(plan.bufferSize, 1024);
}

void TestAutosetAnalysis::theFindingIsSaidInOneLine_data() {
    QTest::addColumn<Capture>("capture");
    QTest::addColumn<QString>("text");
    // The text is compared exactly, so three decimals demand far more accuracy than
    // FrequencyTolerance. The periodic rows all have 256 samples a period and four periods.
    QTest::newRow("1 kHz sine") << periodic(Wave::Sine, 1000.0, 256000.0, 1024)
                                << "Auto: 1.000 kHz sine-like, 3.3 Vpp";
    Capture square = periodic(Wave::Square, 10.0, 2560.0, 1024);
    square.high = 2.0;
    QTest::newRow("10 Hz square") << square << "Auto: 10.000 Hz square-like, 2.0 Vpp";
    Capture triangle = periodic(Wave::Triangle, 1e5, 2.56e7, 1024);
    // Noise shifts the point where a sloping wave crosses a level, which could change the last
    // decimals of the frequency.
    triangle.noise = 0.0;
    QTest::newRow("100 kHz triangle") << triangle << "Auto: 100.000 kHz triangle-like, 3.3 Vpp";
    Capture flat;
    flat.wave = Wave::Flat;
    flat.low = flat.high = 1.0;
    QTest::newRow("fixed voltage") << flat << "Auto: no periodic signal";
}

void TestAutosetAnalysis::theFindingIsSaidInOneLine() {
    QFETCH(Capture, capture);
    QFETCH(QString, text);
    QCOMPARE(AutosetAnalysis::describe(analyse(capture)), text);
}

void TestAutosetAnalysis::theProcedureFitsEverySignalInFewCaptures_data() {
    QTest::addColumn<Capture>("signal");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<int>("memoryLimit");
    QTest::addColumn<AutosetFinding::Shape>("shape");
    // Around the steps' limits too: the slowest signal the fast capture shows, those near the
    // medium rate and its multiples, which would alias there.
    const double frequencies[] = {2.0,    5.0,  10.0, 30.0, 100.0, 333.0, 1000.0, 2500.0, 3700.0,
                                  5000.0, 10e3, 19e3, 38e3, 76e3,  100e3, 300e3,  990e3};
    for (const PeriodicWave& wave : PeriodicWaves) {
        for (double frequency : frequencies) {
            // The rate of 1.0 and count of 1 are never sampled with: runProcedure sets both from
            // the plan before each capture.
            QTest::addRow("%s %g Hz", wave.name, frequency)
                << periodic(wave.wave, frequency, 1.0, 1) << 1024 << 16384 << wave.shape;
        }
    }
    QTest::newRow("sine 1 kHz, 100 samples")
        << periodic(Wave::Sine, 1000.0, 1.0, 1) << 100 << 16384 << AutosetFinding::SineLike;
    QTest::newRow("sine 50 Hz, 16384 samples, four channels")
        << periodic(Wave::Sine, 50.0, 1.0, 1) << 16384 << 4096 << AutosetFinding::SineLike;
    Capture pwm = periodic(Wave::Square, 100.0, 1.0, 1);
    // The middle is 5.65 V, above the whole default range, so a trigger level that ignored the
    // offset would fail.
    pwm.low = 4.0;
    pwm.high = 7.3;
    QTest::newRow("square 100 Hz on the second channel's offset")
        << pwm << 1024 << 8192 << AutosetFinding::SquareLike;
}

void TestAutosetAnalysis::theProcedureFitsEverySignalInFewCaptures() {
    QFETCH(Capture, signal);
    QFETCH(int, bufferSize);
    QFETCH(int, memoryLimit);
    QFETCH(AutosetFinding::Shape, shape);
    ProcedureRun run{AutosetProcedure(bufferSize, memoryLimit, TimerClock)};
    runProcedure(run, signal, memoryLimit);
    // Checked first, because a run stopped by the loop's bound has not finished and its results
    // mean little.
    QVERIFY2(run.captures <= AutosetProcedure::MostCaptures,
             qPrintable(QString::number(run.captures)));
    QCOMPARE(run.procedure.captures(), run.captures);
    const AutosetFinding& finding = run.procedure.finding();
    QVERIFY(finding.periodic);
    // Twice the tolerance of a single analysis, since the procedure picks the rate and the phase
    // differs in each capture.
    QVERIFY2(std::fabs(finding.frequency / signal.frequency - 1.0) < 2 * FrequencyTolerance,
             qPrintable(QString::number(finding.frequency)));
    QCOMPARE(finding.shape, shape);
    QVERIFY(std::fabs(run.procedure.triggerLevel() - (signal.low + signal.high) / 2) <
            VoltsTolerance);
    const AutosetPlan& result = run.procedure.result();
    QVERIFY(result.bufferSize <= std::min(bufferSize, memoryLimit));
    // Uses the true frequency and the board's real rate, so an error in the measured frequency
    // shows as a wrong number of periods.
    const double periods = signal.frequency * result.bufferSize / result.boardRate;
    QVERIFY2(periods > 3.0 && periods < 5.0, qPrintable(QString::number(periods)));
}

void TestAutosetAnalysis::signalsWithoutAPeriodEndInAutoMode_data() {
    QTest::addColumn<Capture>("signal");
    Capture flat;
    flat.wave = Wave::Flat;
    flat.low = flat.high = 1.0;
    QTest::newRow("fixed 1.0 V") << flat;
    Capture noise;
    noise.wave = Wave::Noise;
    QTest::newRow("noise") << noise;
}

void TestAutosetAnalysis::signalsWithoutAPeriodEndInAutoMode() {
    QFETCH(Capture, signal);
    ProcedureRun run{AutosetProcedure(1024, 16384, TimerClock)};
    runProcedure(run, signal, 16384);
    // Exact, not an upper limit: without a period the procedure must neither stop after one
    // capture nor go on to a third.
    QCOMPARE(run.captures, 2);
    QVERIFY(!run.procedure.finding().periodic);
    QCOMPARE(run.procedure.result().bufferSize, 1024);
    // The whole kilohertz nearest to 1024 samples in a tenth of a second.
    QCOMPARE(run.procedure.result().requestedRate, 10000.0f);
    // Looser than for periodic signals, as levels taken from random samples scatter more around
    // the middle, which is 1.65 V for the noise row.
    QVERIFY(std::fabs(run.procedure.triggerLevel() - (signal.low + signal.high) / 2) < 0.1);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestAutosetAnalysis)
#include "tst_autosetanalysis.moc"
