/*
 * Tests RecordWidget from outside: values go in through record(), buttons are pressed by their
 * captions, and the results are read from the plot's graph and axes or from the noise label.
 * init() gives each test a fresh recorder that is already started, since values recorded while it
 * is stopped are dropped. Most tests pass a fixed time step, which makes the expected times exact;
 * one leaves the step out and has the recorder use the clock.
 */
#include "ExactCompare.h"
#include "ExtendedPlot.h"
#include "GraphPoints.h"
#include "RecordWidget.h"
#include "WidgetFinder.h"

#include <QLabel>
#include <QtTest>

using WidgetFinder::press;

namespace {

// Width of the visible time axis in seconds, handed to the recorder by init().
constexpr double Window = 5.0;

// Finds the label by how its text begins, and returns an empty string when there is none.
QString noiseText(const QWidget& recorder) {
    for (QLabel* label : recorder.findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Noise:"))) {
            return label->text();
        }
    }
    return QString();
}

} // namespace

class TestRecordWidget : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keepsAtMostTwoThousandPoints_data();
    void keepsAtMostTwoThousandPoints();
    void timeAxisFollowsNewestPoint();
    void capturesAreTimedByTheClock();
    void stepsAddUpToTheirDecimalTime();
    void valueAxisFollowsExtremes();
    void recordsOnlyWhileStarted();
    void computeNoise_data();
    void computeNoise();
    void clearStartsAfresh();
    void closeOnlyHides();

private:
    void recordAll(const QVector<float>& values);

    std::unique_ptr<RecordWidget> recorder;
    // Belongs to the recorder and goes with it in cleanup(); init() looks it up anew for each
    // test.
    ExtendedPlot* plot = nullptr;
};

void TestRecordWidget::init() {
    recorder =
        std::make_unique<RecordWidget>("Average voltage - oscilloscope", "Voltage", true, Window);
    plot = recorder->findChild<ExtendedPlot*>();
    QVERIFY(plot);
    QVERIFY(press(recorder.get(), "Start"));
}

void TestRecordWidget::cleanup() {
    recorder.reset();
}

// One second apart, as a caller that knows its time step records them.
void TestRecordWidget::recordAll(const QVector<float>& values) {
    for (float value : values) {
        recorder->record(value, 1.0f);
    }
}

void TestRecordWidget::keepsAtMostTwoThousandPoints_data() {
    QTest::addColumn<int>("recorded");
    QTest::addColumn<int>("kept");
    QTest::addColumn<double>("oldestTime");

    // Going past 2000 points drops the oldest 1000. The 2001st point leaves 1001, starting at time
    // 1000; a thousand more bring the count to 2001 again, and the second cut leaves times 2000 to
    // 3000.
    QTest::newRow("at the limit") << 2000 << 2000 << 0.0;
    QTest::newRow("one past the limit") << 2001 << 1001 << 1000.0;
    QTest::newRow("past the limit twice") << 3001 << 1001 << 2000.0;
}

void TestRecordWidget::keepsAtMostTwoThousandPoints() {
    QFETCH(int, recorded);
    QFETCH(int, kept);
    QFETCH(double, oldestTime);

    for (int i = 0; i < recorded; ++i) {
        // The value follows from the index, so the check of the oldest point shows that values
        // were dropped along with their times: 1000 % 7 is 6, 2000 % 7 is 5.
        recorder->record(float(i % 7), 1.0f);
    }

    const QVector<double> keys = keysOf(plot->graph(0));
    QCOMPARE(keys.size(), kept);
    COMPARE_EXACT(keys.first(), oldestTime);
    COMPARE_EXACT(keys.last(), recorded - 1.0);
    COMPARE_EXACT(valuesOf(plot->graph(0)).first(), double(int(oldestTime) % 7));
}

void TestRecordWidget::timeAxisFollowsNewestPoint() {
    // Six points lie at 0 to 5 and just fill the window. The seventh, at 6, moves the axis to 1 to
    // 6.
    recordAll({1, 1, 1, 1, 1, 1});
    COMPARE_EXACT(plot->xAxis->range().lower, 0.0);
    COMPARE_EXACT(plot->xAxis->range().upper, Window);

    recorder->record(1.0f, 1.0f);

    COMPARE_EXACT(plot->xAxis->range().lower, 1.0);
    COMPARE_EXACT(plot->xAxis->range().upper, 6.0);
    QVERIFY(plot->graph(0)->scatterStyle().shape() == QCPScatterStyle::ssDisc);
}

// Captures come as fast or as slowly as the board sends them: each point lies the real time
// after the first one, no more than the time from before the first call to after the point's,
// no less than the time from after the first call to before the point's.
void TestRecordWidget::capturesAreTimedByTheClock() {
    QElapsedTimer beforeFirst;
    beforeFirst.start();
    recorder->record(1.0f);
    QElapsedTimer afterFirst;
    afterFirst.start();
    recorder->record(2.0f);
    // The order of these two readings matters: the upper bound is taken after the second point was
    // recorded, the lower bound before the third is.
    const double secondAtMost = beforeFirst.nsecsElapsed() * 1e-9;
    const double thirdAtLeast = afterFirst.nsecsElapsed() * 1e-9;
    recorder->record(3.0f);

    const QVector<double> keys = keysOf(plot->graph(0));
    QCOMPARE(keys.size(), 3);
    COMPARE_EXACT(keys[0], 0.0);
    QVERIFY2(keys[1] <= secondAtMost, qPrintable(QString::number(keys[1])));
    QVERIFY2(keys[2] >= thirdAtLeast && keys[2] >= keys[1], qPrintable(QString::number(keys[2])));

    // After "Clear" the next capture is the first again.
    QVERIFY(press(recorder.get(), "Clear"));
    recorder->record(4.0f);
    COMPARE_EXACT(keysOf(plot->graph(0)).first(), 0.0);
}

void TestRecordWidget::stepsAddUpToTheirDecimalTime() {
    // The first point is at 0, so 7480 steps of 0.01 end at 74.8. As a float 0.01 is about
    // 0.00999999978, and adding that up plainly would end near 74.7999983, which the exact
    // comparison rejects.
    for (int i = 0; i < 7481; ++i)
        recorder->record(1.0f, 0.01f);

    COMPARE_EXACT(keysOf(plot->graph(0)).last(), 74.8);
}

void TestRecordWidget::valueAxisFollowsExtremes() {
    recordAll({1.0f, 1.2f, 0.9f});

    // The axis leaves 0.1 beyond the smallest and largest value. The expected numbers widen the
    // same floats to double, because 0.9f and 0.9 differ.
    COMPARE_EXACT(plot->yAxis->range().lower, double(0.9f) - 0.1);
    COMPARE_EXACT(plot->yAxis->range().upper, double(1.2f) + 0.1);
}

void TestRecordWidget::recordsOnlyWhileStarted() {
    recordAll({1, 2});
    QVERIFY(press(recorder.get(), "Stop"));
    // Neither these values nor their three seconds may count: the 3 recorded afterwards lies at
    // time 2, not 5.
    recordAll({9, 9, 9});
    QVERIFY(press(recorder.get(), "Start"));
    recordAll({3});

    QCOMPARE(valuesOf(plot->graph(0)), (QVector<double>{1, 2, 3}));
    // Recording resumes where it stopped.
    QCOMPARE(keysOf(plot->graph(0)), (QVector<double>{0, 1, 2}));
}

void TestRecordWidget::computeNoise_data() {
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<QString>("shown");

    // The mean is 2.5 and the squared differences add up to 5; divided by n - 1 = 3 that gives a
    // root of 1.29099. Dividing by 4 would show 1.11803.
    QTest::newRow("sample deviation") << QVector<float>{1, 2, 3, 4} << "Noise: 1.29099";
    // The same spread around a large mean. The squares are near 1.1e12, beyond the 24 bits a float
    // holds exactly, so summing them in float would lose the differences.
    QTest::newRow("far from zero")
        << QVector<float>{1048577, 1048578, 1048579, 1048580} << "Noise: 1.29099";
    QTest::newRow("constant") << QVector<float>{2.5f, 2.5f, 2.5f} << "Noise: 0";
    // With one value n - 1 is 0 and there is no deviation to show, so the label has no number.
    QTest::newRow("one value") << QVector<float>{1} << "Noise:";
    QTest::newRow("nothing recorded") << QVector<float>{} << "Noise:";
}

void TestRecordWidget::computeNoise() {
    QFETCH(QVector<float>, values);
    QFETCH(QString, shown);
    recordAll(values);

    QVERIFY(press(recorder.get(), "Compute noise"));

    QCOMPARE(noiseText(*recorder), shown);
}

void TestRecordWidget::clearStartsAfresh() {
    // These values stretch the axis to 0.9 to 8.1, so extremes left over after "Clear" would show
    // in the last two comparisons.
    recordAll({1, 2, 3, 4, 5, 6, 7, 8});
    plot->addXCursor();
    plot->addYCursor();

    QVERIFY(press(recorder.get(), "Clear"));

    QCOMPARE(plot->graph(0)->dataCount(), 0);
    // The cursors are items of the plot, and "Clear" has to remove them too.
    QCOMPARE(plot->itemCount(), 0);
    COMPARE_EXACT(plot->xAxis->range().lower, 0.0);
    // The cleared plot shows 0 to 100, not the five-second window.
    COMPARE_EXACT(plot->xAxis->range().upper, 100.0);
    COMPARE_EXACT(plot->yAxis->range().lower, 0.0);
    COMPARE_EXACT(plot->yAxis->range().upper, 3.3);
    // Still recording, from time 0 and with fresh extremes.
    recordAll({2.0f, 2.5f});
    QCOMPARE(keysOf(plot->graph(0)), (QVector<double>{0, 1}));
    COMPARE_EXACT(plot->yAxis->range().lower, 2.0 - 0.1);
    COMPARE_EXACT(plot->yAxis->range().upper, 2.5 + 0.1);
}

void TestRecordWidget::closeOnlyHides() {
    recordAll({1, 2});
    recorder->show();
    QVERIFY(QTest::qWaitForWindowExposed(recorder.get()));

    // close() returns false when the widget turns the close event down, yet the window must be
    // hidden afterwards with its points kept.
    QVERIFY(!recorder->close());

    QVERIFY(recorder->isHidden());
    recorder->show();
    QCOMPARE(plot->graph(0)->dataCount(), 2);
}

QTEST_MAIN(TestRecordWidget)
#include "tst_recordwidget.moc"
