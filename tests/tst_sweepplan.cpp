/*
 * Checks the planning of a logarithmic frequency sweep and the reading of its results. Separate
 * tests cover the spacing of the frequencies, the rate the board's timer really gives for a
 * requested one, the capture chosen for a frequency, and limits that allow no plan.
 * measuresAlongThePlan then joins the parts: planned captures are filled with a simulated low-pass
 * and measured, the phases are unwrapped, and the gains go to SweepAnalysis. Table tests get their
 * rows from the slot of the same name ending in _data, and Qt Test runs the body once for a row.
 */
#include "SweepAnalysis.h"
#include "SweepPlan.h"
#include "ToneMeasurement.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

namespace {

const double None = std::numeric_limits<double>::quiet_NaN();
const double Infinite = std::numeric_limits<double>::infinity();

// A board whose converter reaches 1 MSa/s, with the memory of a small part.
CaptureLimits slowBoard() {
    CaptureLimits limits;
    limits.fastestDivisor = 72;
    limits.memorySamples = 4096;
    return limits;
}

// A first-order low-pass: gain in dB and phase in degrees.
double lowPassGainDb(double frequency, double corner) {
    // The squared ratio is a power ratio, hence the factor 10 and not 20: −3.01 dB at the corner,
    // −40 dB a hundred times above it.
    return -10.0 * std::log10(1.0 + (frequency / corner) * (frequency / corner));
}

double lowPassPhase(double frequency, double corner) {
    return -std::atan(frequency / corner) * 180.0 / M_PI;
}

// The form in which a rate can be sent: whole hertz below 10 kHz, whole kilohertz from there up.
// 9999 and 12000 pass, 999.9 and 12500 do not.
bool isWholeHertzOrKilohertz(double hertz) {
    return hertz < 10000.0 ? hertz == std::floor(hertz)
                           : hertz / 1000.0 == std::floor(hertz / 1000.0);
}

} // namespace

// Lets CaptureLimits be stored in a QVariant, which addColumn and QFETCH need. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(CaptureLimits)

class SweepPlanTest : public QObject {
    Q_OBJECT
private slots:
    void spacesFrequencies_data();
    void spacesFrequencies();
    void boardSampleRate_data();
    void boardSampleRate();
    void capturesHoldWholePeriods_data();
    void capturesHoldWholePeriods();
    void plansTheEnds_data();
    void plansTheEnds();
    void refusesLimitsItCannotPlanWith_data();
    void refusesLimitsItCannotPlanWith();
    void measuresAlongThePlan();
    void findsCutoffsAndPeak_data();
    void findsCutoffsAndPeak();
};

// A total of 0 leaves the number of points to perDecade; otherwise total decides. The count is one
// more than the intervals: 10 Hz to 100 kHz is 4 decades of 10 intervals, so 41 points.
void SweepPlanTest::spacesFrequencies_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("stop");
    QTest::addColumn<int>("perDecade");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("count");

    QTest::newRow("10 Hz … 100 kHz, 10 a decade") << 10.0 << 1e5 << 10 << 0 << 41;
    QTest::newRow("100 Hz … 100 kHz, 30 points") << 100.0 << 1e5 << 10 << 30 << 30;
    QTest::newRow("downwards") << 1e5 << 10.0 << 10 << 0 << 41;
    // log10(2.5) · 10 = 3.98 intervals, rounded up to 4, which makes 5 points.
    QTest::newRow("part of a decade rounds up") << 100.0 << 250.0 << 10 << 0 << 5;
    QTest::newRow("one frequency") << 1000.0 << 1000.0 << 10 << 0 << 1;
    QTest::newRow("two points") << 1.0 << 1e6 << 10 << 2 << 2;
    QTest::newRow("zero start") << 0.0 << 1e5 << 10 << 0 << 0;
    QTest::newRow("negative stop") << 10.0 << -1e5 << 10 << 0 << 0;
    QTest::newRow("start not a number") << None << 1e5 << 10 << 0 << 0;
    QTest::newRow("infinite stop") << 10.0 << Infinite << 10 << 0 << 0;
    QTest::newRow("no points a decade") << 10.0 << 1e5 << 0 << 0 << 0;
    // The number has to be limited before it is held in a 32-bit int: 6 decades of 1e9 points
    // would overflow one. Both ends must still be met, with even steps between.
    QTest::newRow("absurdly many a decade")
        << 1.0 << 1e6 << 1000000000 << 0 << SweepPlan::MaximumPoints;
    QTest::newRow("absurdly many in all")
        << 1.0 << 1e6 << 10 << 2000000000 << SweepPlan::MaximumPoints;
}

void SweepPlanTest::spacesFrequencies() {
    QFETCH(double, start);
    QFETCH(double, stop);
    QFETCH(int, perDecade);
    QFETCH(int, total);
    QFETCH(int, count);
    SweepSettings settings;
    settings.startHertz = start;
    settings.stopHertz = stop;
    settings.pointsPerDecade = perDecade;
    settings.totalPoints = total;
    const SweepPlan plan(settings);
    QCOMPARE(plan.points().size(), count);
    if (count == 0)
        return;
    QCOMPARE(plan.points().first().frequency, start);
    QCOMPARE(plan.points().last().frequency, stop);
    if (count < 3)
        return;
    // Even spacing on a logarithmic axis is a constant ratio between neighbours, so the first pair
    // sets the ratio for the rest. Downwards it is below 1 and the same check holds.
    const double ratio = plan.points()[1].frequency / plan.points()[0].frequency;
    for (int i = 1; i < count; ++i) {
        const double step = plan.points()[i].frequency / plan.points()[i - 1].frequency;
        QVERIFY2(std::fabs(step / ratio - 1.0) < 1e-9, qPrintable(QString::number(i)));
    }
    // Four whole decades need no rounding, so the step is a tenth of a decade: a ratio of 10^0.1 =
    // 1.2589 upwards, its inverse downwards.
    if (total == 0 && perDecade == 10 && std::fabs(std::log10(stop / start)) == 4.0)
        QVERIFY(std::fabs(std::fabs(std::log10(ratio)) - 0.1) < 1e-12);
}

// A request is rounded twice: down to what can be sent, then to the nearest divisor of the 72 MHz
// clock. For 999.9 Hz, 999 Hz is sent, 72e6 / 999 = 72072.07 gives divisor 72072, and the board
// runs at 999.001 Hz.
void SweepPlanTest::boardSampleRate_data() {
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("rate");

    QTest::newRow("1 kHz divides the clock") << 1000.0 << 1000.0;
    QTest::newRow("fractions of a hertz are not sent") << 999.9 << 72e6 / 72072.0;
    QTest::newRow("whole kilohertz from 10 kHz") << 12500.0 << 12000.0;
    QTest::newRow("nearest divisor") << 7000.0 << 72e6 / 10286.0;
    // 72e6 / 5e6 = 14.4 becomes 14, so the board runs faster than asked. The 9 MHz of the next row
    // would call for divisor 8 but gets 14 too.
    QTest::newRow("fastest divisor") << 5e6 << 72e6 / 14.0;
    QTest::newRow("beyond the control's entry") << 9e6 << 72e6 / 14.0;
    // Rounding 0.2 down would leave 0 Hz, for which there is no divisor, so the rate is held at 1
    // Hz.
    QTest::newRow("below a hertz") << 0.2 << 1.0;
}

void SweepPlanTest::boardSampleRate() {
    QFETCH(double, requested);
    QFETCH(double, rate);
    QCOMPARE(CaptureLimits().boardSampleRate(requested), rate);
}

// The rows meet different limits. At the fastest rate of 72e6 / 14, 20 samples a period last to
// about 257 kHz, short of the 300 kHz the test sweeps to, while 10 last throughout. The slower
// board's 1 MSa/s gives 10 samples a period up to 100 kHz.
void SweepPlanTest::capturesHoldWholePeriods_data() {
    QTest::addColumn<CaptureLimits>("limits");
    QTest::addColumn<int>("minimumPeriods");
    QTest::addColumn<int>("minimumSamplesPerPeriod");

    QTest::newRow("this board") << CaptureLimits() << 4 << 20;
    QTest::newRow("this board, more periods") << CaptureLimits() << 10 << 10;
    QTest::newRow("a slower board") << slowBoard() << 3 << 10;
    CaptureLimits oneChannel;
    oneChannel.channels = 1;
    QTest::newRow("all memory for one channel") << oneChannel << 4 << 20;
}

// Over the whole range, every point asks for what the wire and the timer can do and gets a
// capture of whole periods that is no longer than the periods need.
void SweepPlanTest::capturesHoldWholePeriods() {
    QFETCH(CaptureLimits, limits);
    QFETCH(int, minimumPeriods);
    QFETCH(int, minimumSamplesPerPeriod);
    SweepSettings settings;
    settings.startHertz = 1.0;
    settings.stopHertz = 300000.0;
    settings.totalPoints = 3000;
    settings.minimumPeriods = minimumPeriods;
    settings.minimumSamplesPerPeriod = minimumSamplesPerPeriod;
    settings.settleSeconds = 0.02;
    // Limits that are not valid give an empty plan, and the loop below would then pass without
    // checking a point.
    QVERIFY(limits.isValid());
    const SweepPlan plan(settings, limits);
    // Above this frequency a point is not held to minimumSamplesPerPeriod: at 72e6 / 14 samples a
    // second, 300 kHz has 17.1 samples a period.
    const double highest = SweepPlan::highestFrequency(settings, limits);
    const double fastest = limits.timerClockHertz / limits.fastestDivisor;
    const int memory = limits.samplesPerChannel();
    QCOMPARE(memory, std::min(limits.largestBuffer, limits.memorySamples / limits.channels));
    double physical = 0.0;
    for (const SweepPoint& point : plan.points()) {
        const QString where = QString::number(point.frequency, 'g', 10);
        QVERIFY2(isWholeHertzOrKilohertz(point.requestedSampleRate), qPrintable(where));
        QVERIFY2(point.requestedSampleRate <= limits.highestRequestHertz, qPrintable(where));
        QCOMPARE(point.sampleRate, limits.boardSampleRate(point.requestedSampleRate));
        const double divisor = limits.timerClockHertz / point.sampleRate;
        QVERIFY2(std::fabs(divisor - std::round(divisor)) < 1e-6, qPrintable(where));
        QVERIFY2(point.bufferSize >= limits.smallestBuffer && point.bufferSize <= memory,
                 qPrintable(where));
        QVERIFY2(point.periods >= minimumPeriods, qPrintable(where));
        QCOMPARE(point.samplesPerPeriod, point.sampleRate / point.frequency);
        // The buffer is a whole number of samples, so it may miss the end of the last period by
        // half a sample: 159 periods of 51.43 samples are 8177.14, stored as 8177.
        QVERIFY2(std::fabs(point.bufferSize - point.periods * point.samplesPerPeriod) <= 0.5,
                 qPrintable(where));
        QVERIFY2(point.frequency < point.sampleRate / 2.0, qPrintable(where));
        if (point.frequency <= highest)
            QVERIFY2(point.samplesPerPeriod >= minimumSamplesPerPeriod, qPrintable(where));
        // Below the fastest rate the capture takes the minimum number of periods, so that low
        // frequencies cost no more time than needed.
        if (point.sampleRate < fastest)
            QVERIFY2(point.periods <= minimumPeriods + 1, qPrintable(where));
        QCOMPARE(point.captureSeconds, point.bufferSize / point.sampleRate);
        QCOMPARE(point.settleSeconds, 0.02);
        physical += point.settleSeconds + point.captureSeconds;
    }
    QVERIFY(std::fabs(plan.physicalSeconds() - physical) < 1e-9);
}

void SweepPlanTest::plansTheEnds_data() {
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("buffer");
    QTest::addColumn<int>("periods");

    // 4 periods at 2048 samples each: 20.48 kSa/s, sent as 20 kHz.
    QTest::newRow("10 Hz") << 10.0 << 20000.0 << 20000.0 << 8000 << 4;
    // 72e6 / 1.986e6 = 36.25 rounds to divisor 36, which gives 2 MSa/s and 4 · 2000 samples.
    // Divisor 35 would need 8229 samples, more than the 8192 of four periods at 2048.
    QTest::newRow("1 kHz") << 1000.0 << 1986000.0 << 2e6 << 8000 << 4;
    // The rate can go no higher, so further periods fill the memory: 159 take 8177 samples, and
    // 160 would take 8229.
    QTest::newRow("100 kHz") << 1e5 << 5e6 << 72e6 / 14.0 << 8177 << 159;
}

void SweepPlanTest::plansTheEnds() {
    QFETCH(double, frequency);
    QFETCH(double, requested);
    QFETCH(double, rate);
    QFETCH(int, buffer);
    QFETCH(int, periods);
    const SweepPoint point = SweepPlan::pointFor(frequency, SweepSettings(), CaptureLimits());
    QCOMPARE(point.requestedSampleRate, requested);
    QCOMPARE(point.sampleRate, rate);
    QCOMPARE(point.bufferSize, buffer);
    QCOMPARE(point.periods, periods);
}

void SweepPlanTest::refusesLimitsItCannotPlanWith_data() {
    QTest::addColumn<CaptureLimits>("limits");

    // One object serves all rows, since << stores a copy. Setting it back to the defaults between
    // groups keeps an earlier fault from hiding the one a row is about.
    CaptureLimits limits;
    limits.timerClockHertz = 0.0;
    QTest::newRow("no clock") << limits;
    // NaN makes every ordered comparison false, so a check for clock <= 0 would let it through
    // where !(clock > 0) would not.
    limits.timerClockHertz = None;
    QTest::newRow("clock not a number") << limits;
    limits.timerClockHertz = -72e6;
    QTest::newRow("negative clock") << limits;
    limits = CaptureLimits();
    limits.fastestDivisor = 0;
    QTest::newRow("divisor 0") << limits;
    limits.fastestDivisor = 100;
    limits.slowestDivisor = 50;
    QTest::newRow("divisors out of order") << limits;
    limits = CaptureLimits();
    limits.channels = 0;
    QTest::newRow("no channels") << limits;
    limits.channels = 4096;
    QTest::newRow("no room for a capture") << limits;
    limits = CaptureLimits();
    limits.highestRequestHertz = 0.0;
    QTest::newRow("no rate to ask for") << limits;
}

void SweepPlanTest::refusesLimitsItCannotPlanWith() {
    QFETCH(CaptureLimits, limits);
    QVERIFY(!limits.isValid());
    QVERIFY(SweepPlan(SweepSettings(), limits).points().isEmpty());
}

// The plan's captures, filled with a low-pass's stimulus and response as the board's
// converters would sample them (12-bit codes, a few codes of noise), give back the circuit's
// gain and phase at every point of the sweep, the ends included.
void SweepPlanTest::measuresAlongThePlan() {
    const double corner = 1000.0;
    // The signals swing 1.6 V around 1.65 V, from 0.05 to 3.25 V or about codes 62 to 4034, so
    // three codes of noise never reach the ends of the range and convert needs no clipping.
    const double codesPerVolt = 4096 / 3.3;
    SweepSettings settings;
    settings.startHertz = 10.0;
    settings.stopHertz = 100000.0;
    const SweepPlan plan(settings);
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> noise(-3, 3);
    // Noise is added before rounding down to a whole code. The generator is captured by reference,
    // so its state moves on and the two signals get different noise.
    const auto convert = [&](double volts) {
        return std::floor(volts * codesPerVolt + noise(generator)) / codesPerVolt;
    };
    QVector<double> frequencies;
    QVector<double> gains;
    PhaseUnwrapper unwrapper;
    for (const SweepPoint& point : plan.points()) {
        QVector<double> reference(point.bufferSize);
        QVector<double> response(point.bufferSize);
        const double gain = std::pow(10.0, lowPassGainDb(point.frequency, corner) / 20.0);
        const double lag = lowPassPhase(point.frequency, corner) * M_PI / 180.0;
        for (int i = 0; i < point.bufferSize; ++i) {
            // Time runs at the rate the board really uses, not the requested one. The 0.3 rad are
            // common to both signals and must drop out of the phase difference; lag is negative,
            // so adding it delays the response.
            const double angle = 2.0 * M_PI * point.frequency * i / point.sampleRate + 0.3;
            reference[i] = convert(1.65 + 1.6 * std::sin(angle));
            response[i] = convert(1.65 + 1.6 * gain * std::sin(angle + lag));
        }
        const ResponsePoint measured =
            measureResponse(reference.constData(), response.constData(), point.bufferSize,
                            point.sampleRate, point.frequency);
        const QString where = QString::number(point.frequency, 'g', 6);
        QVERIFY2(measured.isValid(), qPrintable(where));
        QVERIFY2(std::fabs(measured.gainDb - lowPassGainDb(point.frequency, corner)) < 0.1,
                 qPrintable(where + ": " + QString::number(measured.gainDb)));
        // The unwrapper relates a phase to the one before it, so points have to be passed in sweep
        // order.
        const double phase = unwrapper.next(measured.phaseDegrees);
        QVERIFY2(std::fabs(phase - lowPassPhase(point.frequency, corner)) < 1.0,
                 qPrintable(where + ": " + QString::number(phase)));
        frequencies.append(point.frequency);
        gains.append(measured.gainDb);
    }
    // With a peak near 0 dB, the gain crosses −3 dB at 0.998 of the corner, whose own gain is
    // −3.01 dB. The 2 % cover this, the noise and the interpolation between points.
    const SweepAnalysis analysis = SweepAnalysis::of(frequencies, gains);
    QCOMPARE(analysis.cutoffFrequencies.size(), 1);
    QVERIFY(std::fabs(analysis.cutoffFrequencies[0] / corner - 1.0) < 0.02);
}

void SweepPlanTest::findsCutoffsAndPeak_data() {
    QTest::addColumn<QVector<double>>("frequencies");
    QTest::addColumn<QVector<double>>("gains");
    QTest::addColumn<int>("peakIndex");
    QTest::addColumn<QVector<double>>("cutoffs");

    const QVector<double> decades{10.0, 100.0, 1000.0, 10000.0};
    QTest::newRow("flat") << decades << QVector<double>{0.0, -0.1, -0.2, -0.3} << 0
                          << QVector<double>{};
    // −1 dB to −5 dB over a decade: −3 dB lies halfway on the logarithmic axis.
    QTest::newRow("low-pass, halfway")
        << decades << QVector<double>{0.0, -1.0, -5.0, -20.0} << 0 << QVector<double>{316.227766};
    QTest::newRow("high-pass") << decades << QVector<double>{-20.0, -5.0, -1.0, 0.0} << 3
                               << QVector<double>{316.227766};
    // The level is 3 dB below the peak of 6 dB, so at 3 dB. From −7 to 6 it is met 10/13 into the
    // first decade, at 58.8 Hz; from 6 to 1 it is met 3/5 into the next, at 398 Hz.
    QTest::newRow("band-pass around a peak")
        << decades << QVector<double>{-7.0, 6.0, 1.0, -10.0} << 1
        << QVector<double>{10.0 * std::pow(10.0, 10.0 / 13.0), 100.0 * std::pow(10.0, 0.6)};
    // The point at 100 Hz ends one interval and starts the next, yet its crossing must be reported
    // once.
    QTest::newRow("exactly on the level")
        << decades << QVector<double>{0.0, -3.0, -6.0, -9.0} << 0 << QVector<double>{100.0};
    // The level is −4 dB, 3/4 of the way from −1 to −5. The interval runs from 100 Hz to 10 kHz
    // across the missing point, which gives 3162 Hz. The peak's index still counts the points left
    // out.
    QTest::newRow("points not measured are left out")
        << decades << QVector<double>{None, -1.0, None, -5.0} << 1
        << QVector<double>{100.0 * std::pow(100.0, 0.75)};
    QTest::newRow("nothing measured")
        << decades << QVector<double>{None, None, None, None} << -1 << QVector<double>{};
    QTest::newRow("no points") << QVector<double>{} << QVector<double>{} << -1 << QVector<double>{};
    // The low-pass from above in reverse order: the cutoff stays the same, while the peak's index
    // follows the order of the input.
    QTest::newRow("downward sweep")
        << QVector<double>{10000.0, 1000.0, 100.0, 10.0} << QVector<double>{-20.0, -5.0, -1.0, 0.0}
        << 3 << QVector<double>{316.227766};
}

void SweepPlanTest::findsCutoffsAndPeak() {
    QFETCH(QVector<double>, frequencies);
    QFETCH(QVector<double>, gains);
    QFETCH(int, peakIndex);
    QFETCH(QVector<double>, cutoffs);
    const SweepAnalysis analysis = SweepAnalysis::of(frequencies, gains);
    QCOMPARE(analysis.peakIndex, peakIndex);
    if (peakIndex >= 0) {
        QCOMPARE(analysis.peakFrequency, frequencies[peakIndex]);
        QCOMPARE(analysis.peakGainDb, gains[peakIndex]);
    } else {
        QVERIFY(std::isnan(analysis.peakFrequency));
    }
    // A difference in size leaves the test here, so the loop cannot read past either list.
    QCOMPARE(analysis.cutoffFrequencies.size(), cutoffs.size());
    for (int i = 0; i < cutoffs.size(); ++i)
        QVERIFY2(std::fabs(analysis.cutoffFrequencies[i] / cutoffs[i] - 1.0) < 1e-6,
                 qPrintable(QString::number(analysis.cutoffFrequencies[i], 'g', 10)));
}

// Makes a main without an application object. The moc output is included below it because Q_OBJECT
// is used in a .cpp file, and that output needs the class definition first.
QTEST_APPLESS_MAIN(SweepPlanTest)
#include "tst_sweepplan.moc"
