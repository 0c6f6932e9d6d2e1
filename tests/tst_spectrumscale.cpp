/*
 * Checks the arithmetic behind the spectrum plot by calling SpectrumScale directly: decibels in
 * both directions, the search for the highest bin, the vertical range derived from a peak, and
 * magnitudes turned into volts. Four tests read their cases from tables filled by the matching
 * _data slots; the last builds its input in place. The tests share no state, so their order does
 * not matter.
 */
#include "SpectrumScale.h"

#include <QtTest>

#include <cmath>

// The spectrum view's dB scale, highest bin and home height, without any window.
class TestSpectrumScale : public QObject {
    Q_OBJECT

private slots:
    // QtTest does not run a slot ending in _data as a test. It calls it to fill the table, then
    // runs the slot with the same base name once per row, so the two names must change together.
    void decibels_data();
    void decibels();
    void peak_data();
    void peak();
    void homeRange_data();
    void homeRange();
    void volts_data();
    void volts();
    void peakAboveTheDbvFloor();
};

void TestSpectrumScale::decibels_data() {
    QTest::addColumn<double>("magnitude");
    QTest::addColumn<double>("decibels");
    // The rows fit 10 * log10(magnitude + 0.01): an empty bin gives 10 * log10(0.01) = -20 instead
    // of minus infinity, and 0.99 gives 10 * log10(1) = 0.
    QTest::newRow("empty bin stays finite") << 0.0 << -20.0;
    QTest::newRow("one, with the floor") << 0.99 << 0.0;
    QTest::newRow("ten") << 9.99 << 10.0;
    QTest::newRow("a thousand") << 999.99 << 30.0;
}

void TestSpectrumScale::decibels() {
    QFETCH(double, magnitude);
    QFETCH(double, decibels);
    QVERIFY(qAbs(SpectrumScale::toDecibels(magnitude) - decibels) < 1e-12);
    // The tolerance grows with the magnitude, from 1e-9 at zero to about 1e-6 at 999.99.
    QVERIFY(qAbs(SpectrumScale::fromDecibels(decibels) - magnitude) < 1e-9 * (1.0 + magnitude));
}

void TestSpectrumScale::peak_data() {
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("minimum");
    QTest::newRow("peak in the middle") << QVector<double>{1, 5, 2, 0.5} << 1 << 5.0 << 0.5;
    QTest::newRow("first of equal peaks") << QVector<double>{3, 7, 7, 1} << 1 << 7.0 << 1.0;
    // Only a value that is no new maximum can lower the minimum. Here each one raises the maximum,
    // so the minimum keeps its starting value; in 1, 5, 2, 0.5 above, 2 and then 0.5 lower it.
    QTest::newRow("rising: a new maximum is no minimum")
        << QVector<double>{1, 2, 3} << 2 << 3.0 << std::numeric_limits<double>::max();
    // A bin must exceed the starting maximum of 0 to become the peak. Zeros therefore leave the
    // index at -1, yet still bring the minimum down to 0.
    QTest::newRow("nothing above zero") << QVector<double>{0, 0, 0} << -1 << 0.0 << 0.0;
    QTest::newRow("dB values below zero") << QVector<double>{-20, -3, -40} << -1 << 0.0 << -40.0;
    QTest::newRow("no values") << QVector<double>{} << -1 << 0.0
                               << std::numeric_limits<double>::max();
}

void TestSpectrumScale::peak() {
    QFETCH(QVector<double>, values);
    QFETCH(int, index);
    QFETCH(double, maximum);
    QFETCH(double, minimum);
    const SpectrumScale::Peak found =
        SpectrumScale::findPeak(values.size(), [&values](int k) { return values[k]; });
    QCOMPARE(found.index, index);
    QCOMPARE(found.maximum, maximum);
    QCOMPARE(found.minimum, minimum);
}

void TestSpectrumScale::homeRange_data() {
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<bool>("decibels");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::newRow("linear starts at zero") << 12.0 << 3.0 << false << 0.0 << 12.0;
    QTest::newRow("dB down to the lowest bin") << 40.0 << -20.0 << true << -20.0 << 40.0;
    // 60 - 100 = -40 lies above the minimum of -60, so it becomes the lower end. In the row
    // before, 40 - 100 = -60 lies below -20, and the minimum wins.
    QTest::newRow("dB at most 100 below the peak") << 60.0 << -60.0 << true << -40.0 << 60.0;
}

void TestSpectrumScale::homeRange() {
    QFETCH(double, maximum);
    QFETCH(double, minimum);
    QFETCH(bool, decibels);
    QFETCH(double, lower);
    QFETCH(double, upper);
    SpectrumScale::Peak peak;
    peak.maximum = maximum;
    peak.minimum = minimum;
    const SpectrumScale::Range range = SpectrumScale::homeRange(peak, decibels);
    QCOMPARE(range.lower, lower);
    QCOMPARE(range.upper, upper);
}

void TestSpectrumScale::volts_data() {
    QTest::addColumn<int>("bin");
    QTest::addColumn<double>("magnitude");
    QTest::addColumn<double>("weightSum");
    QTest::addColumn<double>("vrms");
    QTest::addColumn<double>("dbv");
    // A sine of amplitude 2 over 512 unweighted samples: 512 in its bin and in the mirror bin.
    QTest::newRow("tone, mirrored") << 5 << 512.0 << 512.0 << std::sqrt(2.0) << 3.0103;
    // With no mirror bin to add, the level is 256 / 512 = 0.5, with no factor of two and no
    // division by the root of two. The tone above gives 2 * 512 / 512 / sqrt(2) = 1.4142.
    QTest::newRow("level, no mirror bin") << 0 << 256.0 << 512.0 << 0.5 << -6.0206;
    QTest::newRow("half the rate, no mirror bin") << 256 << 512.0 << 512.0 << 1.0 << 0.0;
    // A weight sum of zero must yield 0 volts; a NaN from 0 / 0 would fail the comparison in
    // volts().
    QTest::newRow("no samples") << 5 << 0.0 << 0.0 << 0.0 << SpectrumScale::DbvFloor;
    QTest::newRow("empty bin at the floor") << 5 << 0.0 << 512.0 << 0.0 << SpectrumScale::DbvFloor;
}

// The transform's magnitude as volts rms and dBV, for a transform of 512 points.
void TestSpectrumScale::volts() {
    QFETCH(int, bin);
    QFETCH(double, magnitude);
    QFETCH(double, weightSum);
    QFETCH(double, vrms);
    QFETCH(double, dbv);
    const SpectrumScale::AmplitudeScale scale{weightSum, 512};
    const double volts = scale.vrms(bin, magnitude);
    QVERIFY2(qAbs(volts - vrms) < 1e-12, qPrintable(QString::number(volts)));
    // Looser than the check in volts because the expected dBV values are written to four decimals.
    QVERIFY(qAbs(SpectrumScale::toDbv(volts) - dbv) < 1e-4);
}

// In dBV every bin may lie below zero: the peak is the highest bin above the floor.
void TestSpectrumScale::peakAboveTheDbvFloor() {
    const QVector<double> dbv{-60.0, -3.0, -40.0};
    const auto at = [&dbv](int k) { return dbv[k]; };
    // The third argument replaces 0 as the value to beat. Starting from 0, these negative bins
    // would give -1.
    QCOMPARE(SpectrumScale::findPeak(dbv.size(), at, SpectrumScale::DbvFloor).index, 1);
    const QVector<double> floor(3, SpectrumScale::DbvFloor);
    QCOMPARE(SpectrumScale::findPeak(
                 floor.size(), [&floor](int k) { return floor[k]; }, SpectrumScale::DbvFloor)
                 .index,
             -1);
}

QTEST_APPLESS_MAIN(TestSpectrumScale)
#include "tst_spectrumscale.moc"
