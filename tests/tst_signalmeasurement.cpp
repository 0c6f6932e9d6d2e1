/*
 * Feeds vectors to a SignalMeasurement and compares the average, min, max and noise it then holds
 * with values worked out by hand. Each data row uses a new object, while two further tests look at
 * the average before and after a null input and at one object used twice. The comparisons are
 * exact, so expected values must be formed with the same rounding as the results.
 */
#include "ExactCompare.h"
#include "SignalMeasurement.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestSignalMeasurement : public QObject {
    Q_OBJECT

private slots:
    void statistics_data();
    void statistics();
    void startsWithZeroAverage();
    void eachInputStartsAfresh();
};

void TestSignalMeasurement::statistics_data() {
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<double>("average");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("noise");

    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // Noise is the root mean square deviation over n, not n - 1: the squares 2.25, 0.25, 0.25 and
    // 2.25 add up to 5, and 5 / 4 = 1.25.
    QTest::newRow("one to four") << QVector<double>{1, 2, 3, 4} << 2.5 << 1.0 << 4.0
                                 << std::sqrt(1.25);
    QTest::newRow("constant") << QVector<double>(3, 1.65f) << double(1.65f) << double(1.65f)
                              << double(1.65f) << 0.0;
    QTest::newRow("minus one and one") << QVector<double>{-1, 1} << 0.0 << -1.0 << 1.0 << 1.0;
    QTest::newRow("negative values")
        << QVector<double>{-3, -1, -2} << -2.0 << -3.0 << -1.0 << std::sqrt(2.0 / 3.0);
    QTest::newRow("falling") << QVector<double>{5, 4, 3} << 4.0 << 3.0 << 5.0
                             << std::sqrt(2.0 / 3.0);
    QTest::newRow("single sample") << QVector<double>{2.5} << 2.5 << 2.5 << 2.5 << 0.0;
    QTest::newRow("no samples") << QVector<double>{} << NaN << NaN << NaN << NaN;
}

void TestSignalMeasurement::statistics() {
    QFETCH(QVector<double>, samples);
    QFETCH(double, average);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, noise);
    SignalMeasurement measurement;

    measurement.input(&samples);

    COMPARE_EXACT(measurement.average, average);
    COMPARE_EXACT(measurement.min, min);
    COMPARE_EXACT(measurement.max, max);
    COMPARE_EXACT(measurement.noise, noise);
}

void TestSignalMeasurement::startsWithZeroAverage() {
    SignalMeasurement measurement;
    COMPARE_EXACT(measurement.average, 0.0);
    // A null pointer gives NaN, as an empty vector does.
    measurement.input(nullptr);
    QVERIFY(std::isnan(measurement.average));
}

void TestSignalMeasurement::eachInputStartsAfresh() {
    SignalMeasurement measurement;
    // Both extremes lie outside 1 to 3, so a minimum or maximum kept from this input would show in
    // the second result.
    const QVector<double> wide{-10, 40};
    const QVector<double> narrow{1, 3};
    measurement.input(&wide);

    measurement.input(&narrow);

    COMPARE_EXACT(measurement.average, 2.0);
    COMPARE_EXACT(measurement.min, 1.0);
    COMPARE_EXACT(measurement.max, 3.0);
    COMPARE_EXACT(measurement.noise, 1.0);
}

QTEST_GUILESS_MAIN(TestSignalMeasurement)
#include "tst_signalmeasurement.moc"
