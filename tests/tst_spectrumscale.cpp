#include "SpectrumScale.h"

#include <QtTest>

#include <cmath>

// The spectrum view's dB scale, highest bin and home height, without any window.
class TestSpectrumScale : public QObject {
    Q_OBJECT

private slots:
    void decibels_data();
    void decibels();
    void peak_data();
    void peak();
    void homeRange_data();
    void homeRange();
};

void TestSpectrumScale::decibels_data() {
    QTest::addColumn<double>("magnitude");
    QTest::addColumn<double>("decibels");
    QTest::newRow("empty bin stays finite") << 0.0 << -20.0;
    QTest::newRow("one, with the floor") << 0.99 << 0.0;
    QTest::newRow("ten") << 9.99 << 10.0;
    QTest::newRow("a thousand") << 999.99 << 30.0;
}

void TestSpectrumScale::decibels() {
    QFETCH(double, magnitude);
    QFETCH(double, decibels);
    QVERIFY(qAbs(SpectrumScale::toDecibels(magnitude) - decibels) < 1e-12);
    QVERIFY(qAbs(SpectrumScale::fromDecibels(decibels) - magnitude) < 1e-9 * (1.0 + magnitude));
}

void TestSpectrumScale::peak_data() {
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("minimum");
    QTest::newRow("peak in the middle") << QVector<double>{1, 5, 2, 0.5} << 1 << 5.0 << 0.5;
    QTest::newRow("first of equal peaks") << QVector<double>{3, 7, 7, 1} << 1 << 7.0 << 1.0;
    QTest::newRow("rising: a new maximum is no minimum")
        << QVector<double>{1, 2, 3} << 2 << 3.0 << std::numeric_limits<double>::max();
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

QTEST_APPLESS_MAIN(TestSpectrumScale)
#include "tst_spectrumscale.moc"
