#include "InstructionSetForm.h"
#include "SignalMeasurement.h"
#include "WaveformMeasurement.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

namespace {

const double None = std::numeric_limits<double>::quiet_NaN();

// Equal within a relative tolerance; NaN only matches NaN.
bool near(double actual, double expected, double tolerance) {
    if (std::isnan(expected)) {
        return std::isnan(actual);
    }
    return std::abs(actual - expected) <= tolerance * std::abs(expected);
}

#define COMPARE_NEAR(actual, expected, tolerance)                                                  \
    QVERIFY2(near((actual), (expected), (tolerance)),                                              \
             qPrintable(QStringLiteral("actual %1, expected %2")                                   \
                            .arg((actual), 0, 'g', 12)                                             \
                            .arg((expected), 0, 'g', 12)))

// A sine of the given amplitude around a mean, with `period` samples per period, starting at
// the given phase (radians).
QVector<double> sine(int count, double period, double mean, double amplitude, double phase = 0.0) {
    QVector<double> samples(count);
    for (int i = 0; i < count; ++i) {
        samples[i] = mean + amplitude * std::sin(2.0 * M_PI * i / period + phase);
    }
    return samples;
}

// `high` for the first `highSamples` of every period of `period` samples, `low` for the rest,
// the whole pattern shifted by `shift` samples.
QVector<double> pulses(int count, int period, int highSamples, double low, double high,
                       int shift = 0) {
    QVector<double> samples(count);
    for (int i = 0; i < count; ++i) {
        samples[i] = (i + shift) % period < highSamples ? high : low;
    }
    return samples;
}

// Uniform noise of the given half-width, the same on every run.
QVector<double> withNoise(QVector<double> samples, double halfWidth) {
    std::mt19937 generator(20240611);
    for (double& sample : samples) {
        sample += halfWidth * (2.0 * (generator() / 4294967296.0) - 1.0);
    }
    return samples;
}

QVector<double> shifted(QVector<double> samples, double offset) {
    for (double& sample : samples) {
        sample += offset;
    }
    return samples;
}

// A sine with a fast ripple that is steeper than the sine itself where the sine passes its mid
// level: without the hysteresis every ripple there would be one more crossing.
QVector<double> rippled(int count, double period) {
    QVector<double> samples(count);
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * M_PI * i / period;
        samples[i] = 1.65 + std::sin(angle) + 0.15 * std::sin(37.0 * angle);
    }
    return samples;
}

double maximumOf(const QVector<double>& samples) {
    return *std::max_element(samples.begin(), samples.end());
}

double minimumOf(const QVector<double>& samples) {
    return *std::min_element(samples.begin(), samples.end());
}

double rmsOf(const QVector<double>& samples, double offset) {
    double squares = 0.0;
    for (double sample : samples) {
        squares += (sample - offset) * (sample - offset);
    }
    return std::sqrt(squares / samples.size());
}

} // namespace

class TestWaveformMeasurement : public QObject {
    Q_OBJECT

private slots:
    void measurements_data();
    void measurements();
    void dutyCycle_data();
    void dutyCycle();
    void startsWithoutMeasurements();
    void emptyBlockMeasuresNothing();
    void eachInputStartsAfresh();
};

namespace {

// Each row is run in every instruction set form, under the form's name.
QTestData& row(InstructionSet::Level form, const char* name) {
    return QTest::addRow("%s: %s", InstructionSet::name(form), name) << form;
}

// Peak-to-peak and RMS straight from their definitions, for signals without a closed form.
void addRow(InstructionSet::Level form, const char* name, const QVector<double>& samples,
            double offset, double sampleRate, double minimumSwing, double frequency,
            double frequencyTolerance) {
    row(form, name) << samples << offset << sampleRate << minimumSwing << frequency
                    << frequencyTolerance << maximumOf(samples) - minimumOf(samples)
                    << rmsOf(samples, offset);
}

// Pulses whose period is not a whole number of samples: a sample is high while its time lies in
// the first `duty` share of its period.
QVector<double> sampledPulses(int count, double period, double duty, double low, double high) {
    QVector<double> samples(count);
    for (int i = 0; i < count; ++i) {
        const double phase = std::fmod(i / period, 1.0);
        samples[i] = phase < duty ? high : low;
    }
    return samples;
}

QVector<double> lowUntil(QVector<double> samples, int count, double low) {
    std::fill(samples.begin(), samples.begin() + count, low);
    return samples;
}

QVector<double> withSampleNotANumber(QVector<double> samples, int index) {
    samples[index] = None;
    return samples;
}

void addRowsInForm(InstructionSet::Level form) {
    // 40 whole periods of 100 samples at 100 kHz: 1 kHz, the peaks sampled exactly.
    row(form, "sine") << sine(4000, 100, 1.65, 1.0) << 0.0 << 100e3 << 0.0 << 1000.0 << 1e-9 << 2.0
                      << std::sqrt(1.65 * 1.65 + 0.5);
    row(form, "square") << pulses(1024, 64, 32, 0.5, 2.5) << 0.0 << 64e3 << 0.0 << 1000.0 << 1e-12
                        << 2.0 << std::sqrt((0.25 + 6.25) / 2);
    row(form, "pulses, duty 25 %") << pulses(4000, 40, 10, 0.0, 3.3) << 0.0 << 1e6 << 0.0 << 25e3
                                   << 1e-12 << 3.3 << std::sqrt(0.25 * 3.3 * 3.3);
    row(form, "display offset left out of the RMS")
        << shifted(pulses(1024, 64, 32, 0.5, 2.5), 4.0) << 4.0 << 64e3 << 0.0 << 1000.0 << 1e-12
        << 2.0 << std::sqrt((0.25 + 6.25) / 2);
    addRow(form, "sine, period not a whole number of samples", sine(4096, 37.3, 1.0, 0.5, 1.0), 0.0,
           1e6, 0.0, 1e6 / 37.3, 1e-6);
    addRow(form, "square starting high", pulses(1024, 64, 32, 0.5, 2.5, 7), 0.0, 64e3, 0.0, 1000.0,
           1e-12);
    addRow(form, "noisy sine", withNoise(sine(4000, 100, 1.65, 1.0), 0.1), 0.0, 100e3, 0.0, 1000.0,
           1e-3);
    addRow(form, "noisy square", withNoise(pulses(4096, 128, 64, 0.2, 3.0), 0.2), 0.0, 1e6, 0.0,
           1e6 / 128, 1e-3);
    addRow(form, "ripple on the edges", rippled(2000, 200), 0.0, 10e3, 0.0, 50.0, 1e-9);
    // A lone high sample every 50 samples lands on every position of a vector and of a block
    // in turn: a search that judged a block by fewer than all its samples would miss some.
    addRow(form, "one-sample pulses", pulses(4000, 50, 1, 0.0, 1.0), 0.0, 1e6, 0.0, 20e3, 1e-12);
    // Rising edges at 74, 138 and 202: the third lies after the last whole block of the wide
    // forms' searches (192 samples), in the part they search one sample at a time.
    addRow(form, "last edge after the last whole block",
           lowUntil(pulses(64 * 3 + 20, 64, 32, 0.0, 1.0, 54), 64, 0.0), 0.0, 64e3, 0.0, 1000.0,
           1e-12);

    // Three rising edges are two full periods; two are not enough.
    addRow(form, "exactly two periods", pulses(64 * 2 + 33, 64, 32, 0.0, 1.0, 32), 0.0, 64e3, 0.0,
           1000.0, 1e-12);
    addRow(form, "just short of two periods", pulses(64 * 2 + 32, 64, 32, 0.0, 1.0, 32), 0.0, 64e3,
           0.0, None, 0.0);
    addRow(form, "one and a half sine periods", sine(150, 100, 1.65, 1.0), 0.0, 100e3, 0.0, None,
           0.0);
    row(form, "constant") << QVector<double>(100, 1.2) << 0.0 << 1e3 << 0.0 << None << 0.0 << 0.0
                          << 1.2;
    row(form, "swing below the minimum") << sine(4000, 100, 1.65, 0.01) << 0.0 << 100e3 << 0.021
                                         << None << 0.0 << 0.02 << std::sqrt(1.65 * 1.65 + 0.00005);
    row(form, "swing above the minimum")
        << sine(4000, 100, 1.65, 0.01) << 0.0 << 100e3 << 0.019 << 1000.0 << 1e-9 << 0.02
        << std::sqrt(1.65 * 1.65 + 0.00005);
    row(form, "no sample rate") << sine(4000, 100, 1.65, 1.0) << 0.0 << 0.0 << 0.0 << None << 0.0
                                << 2.0 << std::sqrt(1.65 * 1.65 + 0.5);
    // The extremes pass over a sample that is not a number; the mean and the RMS do not.
    row(form, "a sample that is not a number")
        << withSampleNotANumber(sine(4000, 100, 1.65, 1.0), 1234) << 0.0 << 100e3 << 0.0 << None
        << 0.0 << 2.0 << None;
}

} // namespace

void TestWaveformMeasurement::measurements_data() {
    QTest::addColumn<InstructionSet::Level>("form");
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("sampleRate");
    QTest::addColumn<double>("minimumSwing");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("frequencyTolerance");
    QTest::addColumn<double>("peakToPeak");
    QTest::addColumn<double>("rms");
    for (InstructionSet::Level form : allInstructionSets()) {
        addRowsInForm(form);
    }
}

void TestWaveformMeasurement::measurements() {
    QFETCH(InstructionSet::Level, form);
    RUN_IN_FORM(form);
    QFETCH(QVector<double>, samples);
    QFETCH(double, offset);
    QFETCH(double, sampleRate);
    QFETCH(double, minimumSwing);
    QFETCH(double, frequency);
    QFETCH(double, frequencyTolerance);
    QFETCH(double, peakToPeak);
    QFETCH(double, rms);

    SignalMeasurement statistics;
    statistics.input(&samples);
    WaveformMeasurement measurement;
    measurement.setMinimumSwing(minimumSwing);

    measurement.input(samples.constData(), samples.size(), statistics, offset, sampleRate);

    QCOMPARE(measurement.hasFrequency(), !std::isnan(frequency));
    COMPARE_NEAR(measurement.frequency, frequency, frequencyTolerance);
    COMPARE_NEAR(measurement.period, 1.0 / frequency, frequencyTolerance);
    COMPARE_NEAR(measurement.peakToPeak, peakToPeak, 1e-9);
    COMPARE_NEAR(measurement.rms, rms, 1e-9);
}

void TestWaveformMeasurement::dutyCycle_data() {
    QTest::addColumn<InstructionSet::Level>("form");
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("duty");
    QTest::addColumn<double>("tolerance");
    for (InstructionSet::Level form : allInstructionSets()) {
        row(form, "square") << pulses(1024, 64, 32, 0.5, 2.5) << 0.0 << 0.5 << 1e-12;
        row(form, "duty 25 %") << pulses(4000, 40, 10, 0.0, 3.3) << 0.0 << 0.25 << 1e-12;
        row(form, "duty 10 %") << pulses(4000, 100, 10, 0.0, 3.3) << 0.0 << 0.1 << 1e-12;
        row(form, "duty 90 %") << pulses(4000, 100, 90, 0.0, 3.3) << 0.0 << 0.9 << 1e-12;
        row(form, "one-sample pulses") << pulses(4000, 50, 1, 0.0, 1.0) << 0.0 << 0.02 << 1e-12;
        // The whole periods lie between the first and the last rising edge: a long high part cut
        // by the start of the block, and one cut by its end, count for nothing.
        row(form, "starting and ending in a high part")
            << pulses(64 * 5 + 20, 64, 48, 0.0, 1.0, 20) << 0.0 << 0.75 << 1e-12;
        row(form, "starting and ending in a low part")
            << pulses(64 * 5 + 60, 64, 16, 0.0, 1.0, 40) << 0.0 << 0.25 << 1e-12;
        row(form, "display offset")
            << shifted(pulses(1024, 64, 16, 0.5, 2.5), 8.0) << 8.0 << 0.25 << 1e-12;
        row(form, "negative levels") << pulses(1024, 64, 48, -2.0, -0.5) << 0.0 << 0.75 << 1e-12;
        // Each edge falls between two samples, placed half-way: up to half a sample off per edge,
        // which the many periods average out.
        row(form, "period not a whole number of samples")
            << sampledPulses(8192, 37.3, 0.3, 0.0, 3.3) << 0.0 << 0.3 << 0.01;
        row(form, "noisy pulses") << withNoise(pulses(4096, 128, 32, 0.2, 3.0), 0.2) << 0.0 << 0.25
                                  << 0.005;
        row(form, "sine") << sine(4000, 100, 1.65, 1.0) << 0.0 << 0.5 << 1e-3;
        row(form, "noisy sine") << withNoise(sine(4000, 100, 1.65, 1.0), 0.1) << 0.0 << 0.5 << 0.01;
        row(form, "ripple on the edges") << rippled(2000, 200) << 0.0 << 0.5 << 0.01;
        row(form, "just short of two periods")
            << pulses(64 * 2 + 32, 64, 32, 0.0, 1.0, 32) << 0.0 << None << 0.0;
        row(form, "constant") << QVector<double>(100, 1.2) << 0.0 << None << 0.0;
    }
}

void TestWaveformMeasurement::dutyCycle() {
    QFETCH(InstructionSet::Level, form);
    RUN_IN_FORM(form);
    QFETCH(QVector<double>, samples);
    QFETCH(double, offset);
    QFETCH(double, duty);
    QFETCH(double, tolerance);

    SignalMeasurement statistics;
    statistics.input(&samples);
    WaveformMeasurement measurement;
    measurement.input(samples.constData(), samples.size(), statistics, offset, 1e6);

    if (std::isnan(duty)) {
        QVERIFY2(std::isnan(measurement.dutyCycle),
                 qPrintable(QString::number(measurement.dutyCycle)));
        return;
    }
    QVERIFY2(std::abs(measurement.dutyCycle - duty) <= tolerance,
             qPrintable(QStringLiteral("actual %1, expected %2")
                            .arg(measurement.dutyCycle, 0, 'g', 12)
                            .arg(duty, 0, 'g', 12)));
}

void TestWaveformMeasurement::startsWithoutMeasurements() {
    const WaveformMeasurement measurement;
    QVERIFY(!measurement.hasFrequency());
    QVERIFY(std::isnan(measurement.dutyCycle));
    QVERIFY(std::isnan(measurement.period));
    QVERIFY(std::isnan(measurement.peakToPeak));
    QVERIFY(std::isnan(measurement.rms));
}

void TestWaveformMeasurement::emptyBlockMeasuresNothing() {
    const QVector<double> samples = sine(4000, 100, 1.65, 1.0);
    SignalMeasurement statistics;
    statistics.input(&samples);
    WaveformMeasurement measurement;
    measurement.input(samples.constData(), samples.size(), statistics, 0.0, 100e3);

    const QVector<double> empty;
    statistics.input(&empty);
    measurement.input(empty.constData(), 0, statistics, 0.0, 100e3);

    QVERIFY(!measurement.hasFrequency());
    QVERIFY(std::isnan(measurement.period));
    QVERIFY(std::isnan(measurement.peakToPeak));
    QVERIFY(std::isnan(measurement.rms));
}

void TestWaveformMeasurement::eachInputStartsAfresh() {
    const QVector<double> periodic = pulses(1024, 64, 32, 0.5, 2.5);
    const QVector<double> flat(1024, 1.0);
    SignalMeasurement statistics;
    WaveformMeasurement measurement;
    statistics.input(&periodic);
    measurement.input(periodic.constData(), periodic.size(), statistics, 0.0, 64e3);
    QVERIFY(measurement.hasFrequency());

    statistics.input(&flat);
    measurement.input(flat.constData(), flat.size(), statistics, 0.0, 64e3);

    QVERIFY(!measurement.hasFrequency());
    QVERIFY(std::isnan(measurement.period));
    QVERIFY(std::isnan(measurement.dutyCycle));
    QCOMPARE(measurement.peakToPeak, 0.0);
    QCOMPARE(measurement.rms, 1.0);
}

QTEST_GUILESS_MAIN(TestWaveformMeasurement)
#include "tst_waveformmeasurement.moc"
