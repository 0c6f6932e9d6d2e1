/*
 * Drives DcSweep by hand, in the order it needs: begin() returns the first output, then each step
 * calls advance() for the next output and record() for the input just measured, until measuring()
 * turns false. The sweep keeps outputs and inputs in two vectors that have their full length from
 * the start.
 */
#include "DcSweep.h"

#include <QtTest>

// A DC sweep's steps without a window or a timer: the outputs it asks for and the inputs it
// keeps, step by step.
class TestDcSweep : public QObject {
    Q_OBJECT

private slots:
    void outputs_data();
    void outputs();
    void stepsToComeHoldZero();
    void beginningAgainStartsAfresh();
};

void TestDcSweep::outputs_data() {
    QTest::addColumn<float>("first");
    QTest::addColumn<float>("last");
    QTest::addColumn<int>("count");
    QTest::addColumn<QVector<double>>("expected");
    // Steps of 0.25 and 0.5 are exact in binary, so adding them up reaches the ends without
    // rounding.
    QTest::newRow("rising") << 0.0f << 1.0f << 5 << QVector<double>{0, 0.25, 0.5, 0.75, 1};
    QTest::newRow("falling") << 1.0f << 0.0f << 3 << QVector<double>{1, 0.5, 0};
    QTest::newRow("flat") << 0.5f << 0.5f << 3 << QVector<double>{0.5, 0.5, 0.5};
    QTest::newRow("two steps are the ends") << 0.25f << 3.25f << 2 << QVector<double>{0.25, 3.25};
    QTest::newRow("one step, the first output only") << 0.5f << 3.0f << 1 << QVector<double>{0.5};
    QTest::newRow("no steps asked: one") << 0.5f << 3.0f << 0 << QVector<double>{0.5};
    // 3.3 / 99 in single precision, added up step by step as the generator receives it.
    QTest::newRow("second of 100 up to 3.3 V")
        << 0.0f << 3.3f << 100 << QVector<double>{0.0, double(3.3f / 99.0f)};
}

void TestDcSweep::outputs() {
    QFETCH(float, first);
    QFETCH(float, last);
    QFETCH(int, count);
    QFETCH(QVector<double>, expected);
    DcSweep sweep;
    QVector<double> sent{double(sweep.begin(first, last, count))};
    float next = 0.0f;
    // The row of 100 steps lists only its first two outputs, so the loop also ends once enough are
    // collected.
    while (sweep.measuring() && sent.size() < expected.size()) {
        QVERIFY(sweep.advance(&next));
        sweep.record(0.0f);
        sent.append(next);
    }
    QCOMPARE(sent, expected);
    QCOMPARE(sweep.outputs().mid(0, expected.size()), expected);
}

void TestDcSweep::stepsToComeHoldZero() {
    DcSweep sweep;
    sweep.begin(1.0f, 3.0f, 3);
    QCOMPARE(sweep.outputs(), (QVector<double>{1, 0, 0}));
    QCOMPARE(sweep.inputs(), (QVector<double>{0, 0, 0}));

    // The step is (3 - 1) / (3 - 1) = 1, so the second output is 2. The input recorded after
    // advance() still belongs to the first step.
    float next = 0.0f;
    QVERIFY(sweep.advance(&next));
    QCOMPARE(next, 2.0f);
    sweep.record(0.7f);
    QCOMPARE(sweep.outputs(), (QVector<double>{1, 2, 0}));
    QCOMPARE(sweep.inputs(), (QVector<double>{double(0.7f), 0, 0}));

    QVERIFY(sweep.advance(&next));
    sweep.record(1.5f);
    QVERIFY(sweep.measuring());
    // The last step asks for no further output, but its input is kept.
    next = -1.0f;
    QVERIFY(!sweep.advance(&next));
    QCOMPARE(next, -1.0f);
    sweep.record(2.5f);
    QVERIFY(!sweep.measuring());
    QCOMPARE(sweep.outputs(), (QVector<double>{1, 2, 3}));
    QCOMPARE(sweep.inputs(), (QVector<double>{double(0.7f), 1.5, 2.5}));
}

void TestDcSweep::beginningAgainStartsAfresh() {
    DcSweep sweep;
    sweep.begin(0.0f, 1.0f, 3);
    float next = 0.0f;
    sweep.advance(&next);
    sweep.record(9.0f);

    // The first sweep is left after one of three inputs. Neither its 9.0 nor its length may
    // survive.
    QCOMPARE(sweep.begin(2.0f, 3.0f, 2), 2.0f);
    QVERIFY(sweep.measuring());
    QCOMPARE(sweep.outputs(), (QVector<double>{2, 0}));
    QCOMPARE(sweep.inputs(), (QVector<double>{0, 0}));
    QVERIFY(sweep.advance(&next));
    QCOMPARE(next, 3.0f);
}

QTEST_APPLESS_MAIN(TestDcSweep)
#include "tst_dcsweep.moc"
