/*
 * Checks the measurement of one tone's amplitude and phase in a block of samples, and what is
 * built on it: the gain and phase between two signals, and the unwrapping of phases along a sweep.
 * Most signals come from sampled, which turns a Tone into samples with known values, so the tests
 * can compare results with what went in. Input that allows no measurement must give an invalid
 * result, with NaN for the phase, and never a number that looks plausible.
 */
#include "ToneMeasurement.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

namespace {

const double None = std::numeric_limits<double>::quiet_NaN();

// A cosine of the given amplitude and phase (degrees) around a mean, sampled `samplesPerPeriod`
// samples a period, with a share of its second harmonic and uniform noise of the given
// half-width, the same on every run.
struct Tone {
    // Tones are written as brace lists, so the order of the fields matters: {1.0, 0.0, 1.65} sets
    // amplitude, phase and mean and leaves the rest at 0.
    double amplitude;
    double phaseDegrees;
    double mean = 0.0;
    double noise = 0.0;
    double secondHarmonic = 0.0;
};

QVector<double> sampled(const Tone& tone, int count, double samplesPerPeriod,
                        unsigned seed = 20270102) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    QVector<double> samples(count);
    const double phase = tone.phaseDegrees * M_PI / 180.0;
    for (int i = 0; i < count; ++i) {
        // The angle is counted in samples, so no sample rate is needed; a caller gets the matching
        // frequency as sampleRate / samplesPerPeriod. The harmonic below does not follow the
        // tone's phase.
        const double angle = 2.0 * M_PI * i / samplesPerPeriod;
        samples[i] = tone.mean + tone.amplitude * std::cos(angle + phase) +
                     tone.secondHarmonic * tone.amplitude * std::cos(2.0 * angle) +
                     tone.noise * uniform(generator);
    }
    return samples;
}

// The difference of two angles in degrees, the short way round.
double angleBetween(double a, double b) {
    // std::remainder brings the difference into −180 to 180, so 179.9 and −179.9 are 0.2 apart and
    // not 359.8.
    return std::fabs(std::remainder(a - b, 360.0));
}

} // namespace

class ToneMeasurementTest : public QObject {
    Q_OBJECT
private slots:
    void measuresTone_data();
    void measuresTone();
    void spansWholePeriods_data();
    void spansWholePeriods();
    void refusesWhatItCannotMeasure_data();
    void refusesWhatItCannotMeasure();
    void measuresResponse_data();
    void measuresResponse();
    void responseWithoutSignal();
    void wrapsDegrees_data();
    void wrapsDegrees();
    void unwrapsPhases_data();
    void unwrapsPhases();
    void unwrapsPointByPoint();
};

// The amplitude tolerance is a share of the amplitude, the phase tolerance is in degrees.
void ToneMeasurementTest::measuresTone_data() {
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("noise");
    QTest::addColumn<double>("harmonic");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("samplesPerPeriod");
    QTest::addColumn<double>("amplitudeTolerance");
    QTest::addColumn<double>("phaseTolerance");

    // Noiseless sines are measured exactly, whole periods or not.
    QTest::newRow("whole periods")
        << 1.0 << 30.0 << 0.0 << 0.0 << 0.0 << 1024 << 64.0 << 1e-9 << 1e-7;
    QTest::newRow("non-integer period")
        << 0.7 << -120.0 << 0.0 << 0.0 << 0.0 << 1000 << 37.31 << 1e-9 << 1e-7;
    // The mean is 165 times the amplitude, so whatever is left of it after its removal would show
    // in the result.
    QTest::newRow("small tone on a large offset")
        << 0.01 << 75.0 << 1.65 << 0.0 << 0.0 << 8192 << 51.43 << 1e-9 << 1e-5;
    QTest::newRow("phase near the wrap")
        << 1.2 << 179.9 << 0.4 << 0.0 << 0.0 << 500 << 23.7 << 1e-9 << 1e-7;
    QTest::newRow("just over one period")
        << 1.0 << 10.0 << 0.5 << 0.0 << 0.0 << 42 << 40.3 << 1e-9 << 1e-7;
    QTest::newRow("three samples a period")
        << 1.0 << -45.0 << 1.0 << 0.0 << 0.0 << 300 << 3.0 << 1e-9 << 1e-7;
    // Just above the two samples a period at which measuring becomes impossible.
    QTest::newRow("2.3 samples a period")
        << 1.0 << 60.0 << 1.0 << 0.0 << 0.0 << 999 << 2.3 << 1e-9 << 1e-6;
    QTest::newRow("long block") << 1.0 << 5.0 << 1.0 << 0.0 << 0.0 << 16384 << 1234.567 << 1e-9
                                << 1e-7;
    // Harmonics and noise lie at other frequencies; what they leave in the bin shrinks with the
    // number of samples.
    QTest::newRow("second harmonic, non-integer period")
        << 1.0 << 40.0 << 1.0 << 0.0 << 0.3 << 4000 << 41.7 << 1e-4 << 0.01;
    QTest::newRow("noise") << 1.0 << -60.0 << 1.65 << 0.01 << 0.0 << 8000 << 20.13 << 2e-3 << 0.1;
    // Noise of half-width 0.01 has an RMS of 0.0058. Over 8192 samples about 0.0058 · √(2 / 8192)
    // = 0.00009 of it is left, 0.9 % of the amplitude or 0.5° of phase, well within the
    // tolerances.
    QTest::newRow("tone at the noise's level")
        << 0.01 << 100.0 << 1.65 << 0.01 << 0.0 << 8192 << 51.43 << 0.05 << 3.0;
}

void ToneMeasurementTest::measuresTone() {
    QFETCH(double, amplitude);
    QFETCH(double, phase);
    QFETCH(double, mean);
    QFETCH(double, noise);
    QFETCH(double, harmonic);
    QFETCH(int, count);
    QFETCH(double, samplesPerPeriod);
    QFETCH(double, amplitudeTolerance);
    QFETCH(double, phaseTolerance);
    const QVector<double> samples =
        sampled({amplitude, phase, mean, noise, harmonic}, count, samplesPerPeriod);
    // Any rate would do, because the frequency is derived from it: 64 samples a period make 750
    // Hz.
    const double sampleRate = 48000.0;
    const Phasor tone =
        measureTone(samples.constData(), count, sampleRate, sampleRate / samplesPerPeriod);
    QVERIFY(tone.isValid());
    QVERIFY2(std::fabs(tone.amplitude - amplitude) <= amplitudeTolerance * amplitude,
             qPrintable(QString::number(tone.amplitude, 'g', 12)));
    QVERIFY2(angleBetween(tone.phaseDegrees, phase) <= phaseTolerance,
             qPrintable(QString::number(tone.phaseDegrees, 'g', 12)));
    // angleBetween ignores whole turns and would accept 210 for −150, so the range is checked on
    // its own. 180 belongs to it, −180 does not.
    QVERIFY(tone.phaseDegrees > -180.0 && tone.phaseDegrees <= 180.0);
}

void ToneMeasurementTest::spansWholePeriods_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("samplesPerPeriod");
    QTest::addColumn<int>("span");

    QTest::newRow("exact") << 1024 << 64.0 << 1024;
    // 1000 / 37.3 = 26.8, so 26 periods fit; they take 969.8 samples, rounded to 970.
    QTest::newRow("rounded down to the last whole period") << 1000 << 37.3 << 970;
    // Three periods would take 1000.5 samples, just more than there are, so two are used: 667.
    QTest::newRow("last period ends past the last sample") << 1000 << 333.5 << 667;
    QTest::newRow("one period") << 50 << 40.6 << 41;
    // Three periods take 100.47 samples. Rounded to the nearest sample they fit, and the last
    // sample of the block is left out.
    QTest::newRow("rounding to the block's end") << 101 << 33.49 << 100;
}

void ToneMeasurementTest::spansWholePeriods() {
    QFETCH(int, count);
    QFETCH(double, samplesPerPeriod);
    QFETCH(int, span);
    // A tone that changes after the span would spoil the measurement if the span reached it.
    QVector<double> samples = sampled({1.0, 0.0}, count, samplesPerPeriod);
    // In the first row the span is the whole block and nothing is overwritten. Elsewhere the check
    // of the amplitude shows that samplesUsed is the stretch really read, not just a number
    // reported.
    for (int i = span; i < count; ++i)
        samples[i] = 100.0;
    const Phasor tone = measureTone(samples.constData(), count, 1000.0, 1000.0 / samplesPerPeriod);
    QCOMPARE(tone.samplesUsed, span);
    QVERIFY(tone.isValid());
    QVERIFY(std::fabs(tone.amplitude - 1.0) < 0.02);
}

void ToneMeasurementTest::refusesWhatItCannotMeasure_data() {
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<double>("sampleRate");
    QTest::addColumn<double>("frequency");

    // Ten samples a period at 1000 samples a second make a 100 Hz tone that fills the block with
    // ten periods. The rows built on it spoil one thing at a time, so a refusal can be traced to
    // that.
    const QVector<double> tone = sampled({1.0, 0.0, 1.0}, 100, 10.0);
    QVector<double> withNaN = tone;
    withNaN[57] = None;
    QVector<double> withInfinity = tone;
    withInfinity[3] = std::numeric_limits<double>::infinity();
    // At 9 Hz a period takes 111 samples, and the block has 100.
    QTest::newRow("less than a period") << tone << 1000.0 << 9.0;
    QTest::newRow("half the sample rate") << tone << 1000.0 << 500.0;
    QTest::newRow("above half the sample rate") << tone << 1000.0 << 700.0;
    QTest::newRow("zero frequency") << tone << 1000.0 << 0.0;
    QTest::newRow("negative frequency") << tone << 1000.0 << -100.0;
    QTest::newRow("frequency not a number") << tone << 1000.0 << None;
    QTest::newRow("zero sample rate") << tone << 0.0 << 100.0;
    QTest::newRow("sample rate not a number") << tone << None << 100.0;
    QTest::newRow("infinite sample rate")
        << tone << std::numeric_limits<double>::infinity() << 100.0;
    QTest::newRow("a sample not a number") << withNaN << 1000.0 << 100.0;
    QTest::newRow("an infinite sample") << withInfinity << 1000.0 << 100.0;
    // 400 Hz is below half the rate, but its period of 2.5 samples does not fit into two.
    QTest::newRow("two samples") << QVector<double>{0.0, 1.0} << 1000.0 << 400.0;
    QTest::newRow("no samples") << QVector<double>{} << 1000.0 << 100.0;
}

void ToneMeasurementTest::refusesWhatItCannotMeasure() {
    QFETCH(QVector<double>, samples);
    QFETCH(double, sampleRate);
    QFETCH(double, frequency);
    const Phasor tone = measureTone(samples.constData(), samples.size(), sampleRate, frequency);
    QVERIFY(!tone.isValid());
    // Phase 0 would be a valid result, so a refused measurement has to carry NaN instead.
    QVERIFY(std::isnan(tone.phaseDegrees));
    const ResponsePoint point = measureResponse(samples.constData(), samples.constData(),
                                                samples.size(), sampleRate, frequency);
    QVERIFY(!point.isValid());
}

// gain is the plain amplitude ratio fed in and gainDb the same in decibels: 100 gives 40 dB. The
// expected phase is the response's minus the reference's, so a lag is negative.
void ToneMeasurementTest::measuresResponse_data() {
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("referencePhase");
    QTest::addColumn<double>("responsePhase");
    QTest::addColumn<double>("responseMean");
    QTest::addColumn<double>("noise");
    QTest::addColumn<double>("samplesPerPeriod");
    QTest::addColumn<double>("gainDb");
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("gainToleranceDb");
    QTest::addColumn<double>("phaseTolerance");

    QTest::newRow("unity") << 1.0 << 10.0 << 10.0 << 1.65 << 0.0 << 64.0 << 0.0 << 0.0 << 1e-9
                           << 1e-7;
    QTest::newRow("half, lagging 45°") << 0.5 << 0.0 << -45.0 << 1.0 << 0.0 << 33.3
                                       << 20.0 * std::log10(0.5) << -45.0 << 1e-9 << 1e-7;
    QTest::newRow("gain 100, leading 90°")
        << 100.0 << -30.0 << 60.0 << 2.0 << 0.0 << 17.77 << 40.0 << 90.0 << 1e-9 << 1e-7;
    // −170 − 170 = −340, which is the same angle as 20.
    QTest::newRow("difference wraps round")
        << 0.1 << 170.0 << -170.0 << 0.5 << 0.0 << 25.4 << -20.0 << 20.0 << 1e-9 << 1e-7;
    QTest::newRow("difference wraps the other way")
        << 0.1 << -170.0 << 170.0 << 0.5 << 0.0 << 25.4 << -20.0 << -20.0 << 1e-9 << 1e-7;
    // 180 and −180 are the same angle for angleBetween, and rounding can push the difference to
    // either side; the range check in the test demands the upper one.
    QTest::newRow("opposite") << 1.0 << 0.0 << 180.0 << 0.5 << 0.0 << 25.4 << 0.0 << 180.0 << 1e-9
                              << 1e-7;
    // An RC low-pass a hundred times above its corner, on the board's converter noise.
    QTest::newRow("-40 dB in noise")
        << 0.01 << 0.0 << -89.43 << 1.65 << 0.004 << 51.43 << -40.0 << -89.43 << 0.1 << 1.0;
}

void ToneMeasurementTest::measuresResponse() {
    QFETCH(double, gain);
    QFETCH(double, referencePhase);
    QFETCH(double, responsePhase);
    QFETCH(double, responseMean);
    QFETCH(double, noise);
    QFETCH(double, samplesPerPeriod);
    QFETCH(double, gainDb);
    QFETCH(double, phase);
    QFETCH(double, gainToleranceDb);
    QFETCH(double, phaseTolerance);
    const int count = 8192;
    const double amplitude = 1.6;
    // The last argument is the seed. It differs between the two signals so that their noise is
    // independent, as equal noise could partly cancel in the comparison.
    const QVector<double> reference =
        sampled({amplitude, referencePhase, 1.65, noise}, count, samplesPerPeriod, 1);
    const QVector<double> response =
        sampled({gain * amplitude, responsePhase, responseMean, noise}, count, samplesPerPeriod, 2);
    const double sampleRate = 1e6;
    const double frequency = sampleRate / samplesPerPeriod;
    const ResponsePoint point =
        measureResponse(reference.constData(), response.constData(), count, sampleRate, frequency);
    QVERIFY(point.isValid());
    QCOMPARE(point.frequency, frequency);
    QVERIFY2(std::fabs(point.gainDb - gainDb) <= gainToleranceDb,
             qPrintable(QString::number(point.gainDb, 'g', 12)));
    QVERIFY2(angleBetween(point.phaseDegrees, phase) <= phaseTolerance,
             qPrintable(QString::number(point.phaseDegrees, 'g', 12)));
    QVERIFY(point.phaseDegrees > -180.0 && point.phaseDegrees <= 180.0);
    // A scale error common to both signals cancels in the gain, so the amplitudes are checked on
    // their own.
    QVERIFY(std::fabs(point.referenceAmplitude - amplitude) < 0.01 * amplitude);
    QVERIFY(std::fabs(point.responseAmplitude - gain * amplitude) < 0.02 * gain * amplitude);
    // Uniform noise of half-width h has an RMS of h / √3.
    if (noise > 0.0) {
        // The tone's RMS is its amplitude / √2. For the noisy row that is 0.0113 against 0.0023, a
        // ratio of 4.9 or 13.8 dB.
        const double snrDb =
            20.0 * std::log10(gain * amplitude / std::sqrt(2.0) / (noise / std::sqrt(3.0)));
        QVERIFY2(std::fabs(point.responseSnrDb - snrDb) < 0.5,
                 qPrintable(QString::number(point.responseSnrDb)));
    } else {
        // Without noise just rounding is left beside the tone, so the ratio has no exact value to
        // compare, only a floor.
        QVERIFY(point.responseSnrDb > 100.0);
    }
}

// A flat reference (the generator stopped) or a flat response (nothing connected) has no
// gain to show; neither is a gain of −∞ dB or a phase of 0°.
void ToneMeasurementTest::responseWithoutSignal() {
    const QVector<double> tone = sampled({1.0, 0.0, 1.65}, 1000, 20.0);
    // A level that sums exactly, so that the flat line has no rounding left to measure.
    const QVector<double> flat(1000, 1.5);
    const ResponsePoint noResponse =
        measureResponse(tone.constData(), flat.constData(), 1000, 1000.0, 50.0);
    QVERIFY(!noResponse.isValid());
    QVERIFY(std::isnan(noResponse.gainDb));
    QCOMPARE(noResponse.responseAmplitude, 0.0);
    // The point is not valid as a whole, yet the signal that is present still shows its amplitude.
    QVERIFY(std::fabs(noResponse.referenceAmplitude - 1.0) < 1e-9);
    const ResponsePoint noStimulus =
        measureResponse(flat.constData(), tone.constData(), 1000, 1000.0, 50.0);
    QVERIFY(!noStimulus.isValid());
}

// The result lies above −180 and up to 180, so both −180 and 540 become 180. More than one turn
// may have to be removed: −725 + 2 · 360 = −5.
void ToneMeasurementTest::wrapsDegrees_data() {
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("wrapped");

    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("180 stays") << 180.0 << 180.0;
    QTest::newRow("-180 becomes 180") << -180.0 << 180.0;
    QTest::newRow("190") << 190.0 << -170.0;
    QTest::newRow("-190") << -190.0 << 170.0;
    QTest::newRow("540") << 540.0 << 180.0;
    QTest::newRow("-540") << -540.0 << 180.0;
    QTest::newRow("359") << 359.0 << -1.0;
    QTest::newRow("-725") << -725.0 << -5.0;
    QTest::newRow("not a number") << None << None;
    // Infinity has no place on the circle, so the answer is NaN and no endless removal of turns.
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << None;
}

void ToneMeasurementTest::wrapsDegrees() {
    QFETCH(double, degrees);
    QFETCH(double, wrapped);
    const double result = wrapDegrees(degrees);
    if (std::isnan(wrapped))
        QVERIFY(std::isnan(result));
    else
        QCOMPARE(result, wrapped);
}

// Whole turns are added so that a phase lies within half a turn of the one before it. The first
// value is kept as it is.
void ToneMeasurementTest::unwrapsPhases_data() {
    QTest::addColumn<QVector<double>>("wrapped");
    QTest::addColumn<QVector<double>>("unwrapped");

    QTest::newRow("empty") << QVector<double>{} << QVector<double>{};
    QTest::newRow("no jumps") << QVector<double>{-1.0, -45.0, -89.0}
                              << QVector<double>{-1.0, -45.0, -89.0};
    // The phase falls past −180 twice. The first 170 becomes 170 − 360 = −190, and the last one,
    // after −460, becomes 170 − 720 = −550, so the turns have to add up along the list.
    QTest::newRow("falling through -180")
        << QVector<double>{-150.0, -175.0, 170.0, 120.0, 10.0, -100.0, 170.0}
        << QVector<double>{-150.0, -175.0, -190.0, -240.0, -350.0, -460.0, -550.0};
    QTest::newRow("rising through 180") << QVector<double>{150.0, 179.0, -175.0, -100.0}
                                        << QVector<double>{150.0, 179.0, 185.0, 260.0};
    QTest::newRow("starting on the far side")
        << QVector<double>{170.0, -170.0} << QVector<double>{170.0, 190.0};
    // The gap stays NaN and is not used as the neighbour, or the values after it would be NaN too.
    // The next 170 is compared with −170 and becomes −190.
    QTest::newRow("a point not measured") << QVector<double>{-170.0, None, 170.0, 160.0}
                                          << QVector<double>{-170.0, None, -190.0, -200.0};
}

void ToneMeasurementTest::unwrapsPhases() {
    QFETCH(QVector<double>, wrapped);
    QFETCH(QVector<double>, unwrapped);
    // unwrapPhases works in place, so it gets a copy of the fetched column.
    QVector<double> phases = wrapped;
    unwrapPhases(phases);
    QCOMPARE(phases.size(), unwrapped.size());
    for (int i = 0; i < phases.size(); ++i) {
        // NaN gets a branch of its own because it does not equal itself.
        if (std::isnan(unwrapped[i]))
            QVERIFY(std::isnan(phases[i]));
        else
            QCOMPARE(phases[i], unwrapped[i]);
    }
}

// A sweep unwraps as its points arrive; a new sweep starts afresh.
void ToneMeasurementTest::unwrapsPointByPoint() {
    PhaseUnwrapper unwrapper;
    QCOMPARE(unwrapper.next(-170.0), -170.0);
    // From −170 to 175 is a jump of 345°, so a turn is taken off: 175 − 360 = −185.
    QCOMPARE(unwrapper.next(175.0), -185.0);
    // Without the reset the next 175 would follow −185 and come out as −185 again. After it the
    // value stands as given, and −170 is then raised to 190.
    unwrapper.reset();
    QCOMPARE(unwrapper.next(175.0), 175.0);
    QCOMPARE(unwrapper.next(-170.0), 190.0);
}

// Defines this test's own main, so it has to be built as a separate program from the other tests
// that do the same.
QTEST_APPLESS_MAIN(ToneMeasurementTest)
#include "tst_tonemeasurement.moc"
