/*
 * Drives a recorder window as a user and a measuring source would: rows go in through
 * recordPrepare, record and recordSubmit, buttons and context menu entries are triggered, and the
 * embedded plot is read back. The tests start with makeRecorder, which sets the shared recorder
 * and plot members, and cleanup destroys the window so that no test sees another's data.
 */
#include "ExactCompare.h"
#include "ExtendedPlot.h"
#include "GraphPoints.h"
#include "MultiRecordWidget.h"
#include "TestStep.h"
#include "WidgetFinder.h"

#include <QLabel>
#include <QtTest>

using WidgetFinder::action;
using WidgetFinder::press;
using WidgetFinder::submenu;

namespace {

// Width of the time axis: after seven rows one apart the axis shows 1 to 6, and after Clear it
// ends at 5.
constexpr double Window = 5.0;
constexpr unsigned FourChannels = 4;
// With no fixed channels the plot starts without graphs and gets one when a slot is first
// recorded.
constexpr unsigned OnDemand = 0;

// Widening a float keeps its exact value, so 0.7f becomes about 0.699999988 and not 0.7. Expected
// lists go through here to hold the same numbers as a plot fed with floats.
QVector<double> doubles(const QVector<float>& values) {
    QVector<double> result;
    for (float value : values) {
        result.append(value);
    }
    return result;
}

} // namespace

class TestMultiRecordWidget : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void rowsShareOneTimeBase();
    void stepsAddUpToTheirDecimalTime_data();
    void stepsAddUpToTheirDecimalTime();
    void ignoresSlotsOutsideFixedChannels_data();
    void ignoresSlotsOutsideFixedChannels();
    void offsetsShiftDrawingOnly();
    void showSingleChannel();
    void hiddenChannelIsRecreatedHidden();
    void computeNoiseOfEveryChannel_data();
    void computeNoiseOfEveryChannel();
    void clearStartsAfresh();
    void closeOnlyHides();

private:
    void makeRecorder(unsigned channels);
    void recordRow(const QVector<float>& values, float timeStep = 1.0f);
    QMenu* menu() const { return plot->getContextMenu(); }
    QString noiseText() const;

    // Owns the window and, through it, the plot.
    std::unique_ptr<MultiRecordWidget> recorder;
    // Belongs to the recorder, so it is valid only from makeRecorder until cleanup.
    ExtendedPlot* plot = nullptr;
};

// A failed check in here returns from this helper only, not from the test that called it, which is
// why the tests wrap the call in STEP.
void TestMultiRecordWidget::makeRecorder(unsigned channels) {
    recorder = std::make_unique<MultiRecordWidget>("Average voltage - voltmeter", "Voltage", true,
                                                   Window, channels);
    plot = recorder->findChild<ExtendedPlot*>();
    QVERIFY(plot);
    QVERIFY(press(recorder.get(), "Start"));
}

// QtTest calls this after each test function and each data row, also when a check has failed.
void TestMultiRecordWidget::cleanup() {
    recorder.reset();
}

// The step opens the row, each value goes to the slot of its position in the list, and the submit
// closes it. A list shorter than the channel count leaves the other slots without a value.
void TestMultiRecordWidget::recordRow(const QVector<float>& values, float timeStep) {
    recorder->recordPrepare(timeStep);
    for (int slot = 0; slot < values.size(); ++slot) {
        recorder->record(values.at(slot), slot);
    }
    recorder->recordSubmit();
}

// Finds the label by how its text begins. If there is none, the null string returned equals none
// of the expected texts.
QString TestMultiRecordWidget::noiseText() const {
    for (QLabel* label : recorder->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Noise:"))) {
            return label->text();
        }
    }
    return QString();
}

void TestMultiRecordWidget::rowsShareOneTimeBase() {
    STEP(makeRecorder(FourChannels));
    QCOMPARE(plot->graphCount(), 4);

    // Seven rows reach time 6, one more than the window of 5 holds, so the axis has to move on
    // while the point at 0 stays in the graph.
    for (int row = 0; row < 7; ++row) {
        recordRow({1, 2, 3, 4}, 1.0f);
    }

    for (int channel = 0; channel < 4; ++channel) {
        QCOMPARE(keysOf(plot->graph(channel)), (QVector<double>{0, 1, 2, 3, 4, 5, 6}));
        QVERIFY(plot->graph(channel)->scatterStyle().shape() == QCPScatterStyle::ssDisc);
    }
    // The range ends at the last time and starts one window earlier: 6 - 5 = 1.
    COMPARE_EXACT(plot->xAxis->range().lower, 1.0);
    COMPARE_EXACT(plot->xAxis->range().upper, 6.0);
    COMPARE_EXACT(plot->yAxis->range().lower, 1.0 - 0.1);
    COMPARE_EXACT(plot->yAxis->range().upper, 4.0 + 0.1);
}

// The voltmeter's step is its samples times 10 ms, in single precision; thousands of them add
// up to the time they stand for, as shown on the axis and written to files.
void TestMultiRecordWidget::stepsAddUpToTheirDecimalTime_data() {
    QTest::addColumn<float>("step");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("lastTime");

    // The first row is at time 0, so n rows end after n - 1 steps: 7480 * 0.01 = 74.8, 3 * 0.1 =
    // 0.3 and 10 * 2.56 = 25.6. Using the widened float as it stands is not enough: 0.01f is about
    // 0.0099999998, which gives 74.7999983.
    QTest::newRow("one sample a reading") << 0.01f << 7481 << 74.8;
    QTest::newRow("ten samples a reading") << 0.1f << 4 << 0.3;
    QTest::newRow("most samples a reading") << 2.56f << 11 << 25.6;
}

void TestMultiRecordWidget::stepsAddUpToTheirDecimalTime() {
    QFETCH(float, step);
    QFETCH(int, rows);
    QFETCH(double, lastTime);
    STEP(makeRecorder(FourChannels));

    for (int row = 0; row < rows; ++row)
        recordRow({1.0f}, step);

    COMPARE_EXACT(keysOf(plot->graph(0)).last(), lastTime);
}

void TestMultiRecordWidget::ignoresSlotsOutsideFixedChannels_data() {
    QTest::addColumn<int>("slot");

    // Four channels take slots 0 to 3, so 4 and -1 are the nearest values outside on either side.
    QTest::newRow("one past the last channel") << 4;
    QTest::newRow("negative") << -1;
}

void TestMultiRecordWidget::ignoresSlotsOutsideFixedChannels() {
    QFETCH(int, slot);
    STEP(makeRecorder(FourChannels));
    recordRow({1, 1, 1, 1});

    // This row holds nothing but the ignored value, so submitting it must not add a point to any
    // channel.
    recorder->recordPrepare(1.0f);
    recorder->record(3.0f, slot);
    recorder->recordSubmit();

    QCOMPARE(plot->graphCount(), 4);
    for (int channel = 0; channel < 4; ++channel) {
        QCOMPARE(plot->graph(channel)->dataCount(), 1);
    }
    // The ignored value does not widen the extremes either.
    COMPARE_EXACT(plot->yAxis->range().upper, 1.0 + 0.1);
}

// Offsets are switched on and off around a new row, so both the older points and one recorded
// while shifted have to come back at their recorded values.
void TestMultiRecordWidget::offsetsShiftDrawingOnly() {
    STEP(makeRecorder(FourChannels));
    const QVector<float> row{0.1f, 0.7f, 1.3f, 2.9f};
    recordRow(row);
    recordRow({0.3f, 0.3f, 0.3f, 0.3f});
    QAction* offsetChannels = action(menu(), "Offset channels");
    QVERIFY(offsetChannels && offsetChannels->isCheckable());

    offsetChannels->trigger();

    // Channel n is lifted by 4 * n: the 2.9f of channel 3 is drawn at 2.9f + 12.
    for (int channel = 0; channel < 4; ++channel) {
        COMPARE_EXACT(valuesOf(plot->graph(channel)).first(), double(row[channel]) + 4.0 * channel);
    }
    COMPARE_EXACT(plot->yAxis->range().lower, -0.1);
    COMPARE_EXACT(plot->yAxis->range().upper, 16.0);
    recordRow({1, 1, 1, 1});
    COMPARE_EXACT(plot->yAxis->range().upper, 16.0 + 0.1);

    offsetChannels->trigger();

    for (int channel = 0; channel < 4; ++channel) {
        QCOMPARE(valuesOf(plot->graph(channel)), doubles({row[channel], 0.3f, 1.0f}));
    }
    COMPARE_EXACT(plot->yAxis->range().lower, double(0.1f) - 0.1);
    COMPARE_EXACT(plot->yAxis->range().upper, double(2.9f) + 0.1);
}

void TestMultiRecordWidget::showSingleChannel() {
    STEP(makeRecorder(FourChannels));
    QMenu* single = submenu(menu(), "Show single channel");
    QMenu* visibility = submenu(menu(), "Channels visibility");
    QVERIFY(single && visibility);
    QCOMPARE(visibility->actions().size(), 4);

    action(single, "Channel 1")->trigger();

    // The graphs and the check marks of the visibility menu must agree, although another menu made
    // the change.
    for (int channel = 0; channel < 4; ++channel) {
        const bool shown = channel == 1;
        QCOMPARE(plot->graph(channel)->visible(), shown);
        QCOMPARE(action(visibility, QString("Channel %1").arg(channel))->isChecked(), shown);
    }

    action(menu(), "Show all channels")->trigger();

    for (int channel = 0; channel < 4; ++channel) {
        QVERIFY(plot->graph(channel)->visible());
        QVERIFY(action(visibility, QString("Channel %1").arg(channel))->isChecked());
    }
}

// Being hidden goes with the channel's number, not with its graph: it has to outlast Clear, which
// removes the graphs and menu entries of channels made on demand.
void TestMultiRecordWidget::hiddenChannelIsRecreatedHidden() {
    STEP(makeRecorder(OnDemand));
    QCOMPARE(plot->graphCount(), 0);
    recordRow({1, 2, 3});
    QMenu* visibility = submenu(menu(), "Channels visibility");
    action(visibility, "Channel 2")->trigger();
    QVERIFY(!plot->graph(2)->visible());

    QVERIFY(press(recorder.get(), "Clear"));
    QCOMPARE(plot->graphCount(), 0);
    QVERIFY(visibility->actions().isEmpty());
    recorder->recordPrepare();
    // Slot 2 comes first and so becomes graph 0, while slot 0 becomes graph 1. A hidden state kept
    // by graph index would now hide the wrong channel or none.
    recorder->record(5.0f, 2);
    recorder->record(6.0f, 0);
    recorder->recordSubmit();

    QCOMPARE(plot->graphCount(), 2);
    QCOMPARE(valuesOf(plot->graph(0)), QVector<double>{5.0});
    QVERIFY(!plot->graph(0)->visible());
    QVERIFY(!action(visibility, "Channel 2")->isChecked());
    QVERIFY(plot->graph(1)->visible());
    QVERIFY(action(visibility, "Channel 0")->isChecked());
}

void TestMultiRecordWidget::computeNoiseOfEveryChannel_data() {
    QTest::addColumn<unsigned>("channels");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("shown");

    // Noise is the sample standard deviation: channel 0 holds 1, 2, 3, 4 with mean 2.5, the
    // squared deviations add up to 5, and sqrt(5 / 3) = 1.29099.
    QTest::newRow("four rows") << FourChannels << 4
                               << "Noise:\nChannel 0: 1.29099\nChannel 1: 0\n"
                                  "Channel 2: 2.58199\nChannel 3: 1.29099";
    QTest::newRow("on demand") << OnDemand << 4
                               << "Noise:\nChannel 0: 1.29099\nChannel 1: 0\n"
                                  "Channel 2: 2.58199\nChannel 3: 1.29099";
    // With one value n - 1 is 0 and there is no deviation to give, so the heading stands alone.
    QTest::newRow("one row") << FourChannels << 1 << "Noise:";
}

void TestMultiRecordWidget::computeNoiseOfEveryChannel() {
    QFETCH(unsigned, channels);
    QFETCH(int, rows);
    QFETCH(QString, shown);
    STEP(makeRecorder(channels));
    for (int row = 1; row <= rows; ++row) {
        // Channel 1 is constant, channel 2 is twice channel 0 and channel 3 is channel 0 plus
        // 1000, so their noise is zero, doubled and unchanged.
        recordRow({float(row), 2.0f, float(2 * row), float(row + 1000)});
    }

    QVERIFY(press(recorder.get(), "Compute noise"));

    QCOMPARE(noiseText(), shown);
}

void TestMultiRecordWidget::clearStartsAfresh() {
    STEP(makeRecorder(FourChannels));
    for (int row = 0; row < 8; ++row) {
        recordRow({1, 2, 3, 4});
    }
    // The cursor is an item of the plot, so the itemCount check below covers its removal.
    plot->addXCursor();

    QVERIFY(press(recorder.get(), "Clear"));

    QCOMPARE(plot->graphCount(), 4);
    QCOMPARE(plot->graph(3)->dataCount(), 0);
    QCOMPARE(plot->itemCount(), 0);
    COMPARE_EXACT(plot->xAxis->range().upper, Window);
    COMPARE_EXACT(plot->yAxis->range().upper, 3.3);
    // Time starts again at 0 instead of going on from 7, the last time before Clear.
    recordRow({2, 2, 2, 2}, 1.0f);
    recordRow({2, 2, 2, 2}, 1.0f);
    QCOMPARE(keysOf(plot->graph(0)), (QVector<double>{0, 1}));
}

void TestMultiRecordWidget::closeOnlyHides() {
    STEP(makeRecorder(FourChannels));
    recordRow({1, 2, 3, 4});
    // A window that was never shown counts as hidden, and the isHidden check would then prove
    // nothing.
    recorder->show();
    QVERIFY(QTest::qWaitForWindowExposed(recorder.get()));

    // close() returns false when the widget refuses the close event.
    QVERIFY(!recorder->close());

    QVERIFY(recorder->isHidden());
    QCOMPARE(plot->graph(3)->dataCount(), 1);
}

QTEST_MAIN(TestMultiRecordWidget)
#include "tst_multirecordwidget.moc"
