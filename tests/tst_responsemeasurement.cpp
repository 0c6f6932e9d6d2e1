/*
 * Runs the voltage sweep of a ResponseMeasurement without hardware and checks what it emits and
 * plots. SweepBench records the window's signals and plays the meter: pressing Start emits the
 * first output, an answer goes in through input(), and the end of the wait stores that answer and
 * sets the next output. Most tests end the waits by hand through fireStep(), which makes them
 * quick and lets them look between steps; the last one leaves the window's timer to run. An answer
 * has to be given before its wait ends, or the step is stored without it.
 */
#include "ControlEntry.h"
#include "ExtendedPlot.h"
#include "GraphPoints.h"
#include "ResponseMeasurement.h"
#include "SliderControl.h"
#include "TestStep.h"
#include "WidgetFinder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <utility>

namespace {

// The wait after the first output is longer than the later ones and does not come from the Delay
// control.
constexpr int FirstWaitMs = 100;
// Equals the initial value of the Delay control, which windowLayout() checks; these tests leave
// that control alone.
constexpr int DefaultDelayMs = 20;
constexpr int SweepTimeoutMs = 10000;

using Point = std::pair<double, double>;

// What the measured circuit answers to an output voltage in these tests.
float response(float volts) {
    // For example 0 V gives 1.5 and 2 V gives 0.5. Since 0 V does not give 0, a measured step at 0
    // V cannot pass for an unmeasured point at the origin.
    return 1.5f - 0.5f * volts;
}

// A window with its controls and a record of what it emits.
struct SweepBench {
    // Both connections run directly within the emission, so "events" holds the signals in the
    // order the window sent them and "outputs" is up to date as soon as a call into the window
    // returns.
    SweepBench() {
        QObject::connect(&window, &ResponseMeasurement::startSignal, &window,
                         [this] { events.append(QStringLiteral("start")); });
        QObject::connect(&window, &ResponseMeasurement::output, &window, [this](float value) {
            outputs.append(value);
            events.append(QStringLiteral("output"));
        });
    }

    // Looks the control up by object name and returns null if no such child exists, so a renamed
    // control shows up as a crash or a failed check in the tests.
    SliderControl* control(const char* name) const {
        return window.findChild<SliderControl*>(QString::fromLatin1(name));
    }
    QTimer* timer() const { return window.findChild<QTimer*>(QStringLiteral("stepTimer")); }
    QCPGraph* graph() const { return window.findChild<ExtendedPlot*>()->graph(0); }

    // The points the graph holds, ordered by key and then value (the graph orders by key only).
    QVector<Point> points() const {
        const QVector<double> keys = keysOf(graph());
        const QVector<double> values = valuesOf(graph());
        QVector<Point> result;
        for (int i = 0; i < keys.size(); ++i) {
            result.append({keys.at(i), values.at(i)});
        }
        // Pairs compare by key first and then by value, which gives points with equal keys, such
        // as several unmeasured ones at 0, a fixed order.
        std::sort(result.begin(), result.end());
        return result;
    }

    // A failed check returns from this helper only, not from the test that called it.
    void pressStart() const { QVERIFY(WidgetFinder::press(&window, QStringLiteral("Start"))); }

    // Ends the running wait at once, as its time-out would, after checking how long it was.
    void fireStep(int expectedWaitMs) const {
        QTimer* stepTimer = timer();
        QVERIFY(stepTimer->isActive());
        QCOMPARE(stepTimer->interval(), expectedWaitMs);
        // Stopping first keeps the real time-out from firing as well. It also means that a timer
        // found active afterwards was started again by the window for its next step.
        stepTimer->stop();
        // The timeout signal is private to QTimer, so it is invoked by name. With a direct
        // connection the window has finished the step when the call returns.
        QVERIFY(QMetaObject::invokeMethod(stepTimer, "timeout", Qt::DirectConnection));
    }

    // The meter reports the circuit's answer to the output that was set last.
    void answer() { window.input(response(outputs.last())); }

    ResponseMeasurement window{QStringLiteral("DC analysis"), QStringLiteral("Voltage (V)"),
                               QStringLiteral("Voltage (V)"), QStringLiteral("V"),
                               QStringLiteral("V")};
    QVector<float> outputs;
    QStringList events;
};

// Puts expected points into the order that SweepBench::points() returns, so that the two lists can
// be compared element by element.
QVector<Point> sortedPoints(QVector<Point> points) {
    std::sort(points.begin(), points.end());
    return points;
}

// Adds the step repeatedly instead of computing start + i * step, because each float addition
// rounds and the two ways can differ in the last bits. The row with a tolerance of 0 depends on
// this.
QVector<double> accumulatedOutputs(float start, float step, int count) {
    QVector<double> result;
    float volts = start;
    for (int i = 0; i < count; ++i) {
        result.append(volts);
        volts += step;
    }
    return result;
}

} // namespace

class TestResponseMeasurement : public QObject {
    Q_OBJECT
private slots:
    void windowLayout();
    void sweep_data();
    void sweep();
    void twoStepsSetBothOutputsBeforeTheLastInput();
    void unmeasuredStepsArePlottedAtTheOrigin();
    void startDuringSweepRestartsIt();
    void sweepRunsOnItsOwnTimer();
};

void TestResponseMeasurement::windowLayout() {
    SweepBench bench;
    ResponseMeasurement& window = bench.window;
    QCOMPARE(window.windowTitle(), QStringLiteral("DC analysis"));

    auto* plot = window.findChild<ExtendedPlot*>();
    auto* title = qobject_cast<QCPTextElement*>(plot->plotLayout()->element(0, 0));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("DC analysis"));
    QCOMPARE(plot->xAxis->label(), QStringLiteral("Voltage (V)"));
    QCOMPARE(plot->yAxis->label(), QStringLiteral("Voltage (V)"));
    QCOMPARE(plot->xAxis->range(), QCPRange(-0.1, 3.4));
    QCOMPARE(plot->yAxis->range(), QCPRange(-3.4, 3.4));
    QCOMPARE(plot->interactions(), QCP::Interactions(QCP::iRangeDrag | QCP::iRangeZoom));
    QCOMPARE(plot->minimumSize(), QSize(400, 300));
    QCOMPARE(plot->graphCount(), 1);

    // The panel beside the plot, top to bottom, with the controls' initial values.
    auto* panel = qobject_cast<QVBoxLayout*>(window.layout()->itemAt(1)->layout());
    QVERIFY(panel);
    const QStringList expected = {"Delay | 20 | ms", "Steps: | 100 | ", "Start voltage | 0.000 | V",
                                  "Stop voltage | 3.300 | V"};
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* control = panel->itemAt(i)->widget();
        QVERIFY(qobject_cast<SliderControl*>(control));
        // The first label found is the control's name and the second its unit, so the expected
        // texts depend on the order in which the labels were added to the control.
        const QList<QLabel*> labels = control->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);
        // The step count has no unit, which is why its expected text ends right after the second
        // separator.
        const QString shown = labels.at(0)->text().trimmed() + " | " +
                              control->findChild<QLineEdit*>()->text() + " | " +
                              labels.at(1)->text().trimmed();
        QCOMPARE(shown, expected.at(i));
    }
    // The button comes directly after the four controls, at index 4.
    auto* start = qobject_cast<QPushButton*>(panel->itemAt(expected.size())->widget());
    QVERIFY(start);
    QCOMPARE(start->text(), QStringLiteral("Start"));
}

void TestResponseMeasurement::sweep_data() {
    // Empty start and stop texts leave the controls at their initial 0 and 3.3 V; an empty list of
    // typed steps keeps 100.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QStringList>("typedSteps");
    QTest::addColumn<QVector<double>>("outputs");
    QTest::addColumn<double>("tolerance");

    // The outputs accumulate the step in single precision, to the last bit.
    QTest::newRow("0 to 3.3 V in 100 steps") << QString() << QString() << QStringList()
                                             << accumulatedOutputs(0.0f, 3.3f / 99.0f, 100) << 0.0;
    // The step is zero here, yet all five outputs are still set and measured. The tolerance covers
    // the difference between 1.2 as float and as double.
    QTest::newRow("start equal to stop")
        << "1.2"
        << "1.2" << QStringList{"5"} << QVector<double>(5, 1.2) << 1e-6;
    // Five outputs have four steps between them: (1 - 3) / 4 = -0.5 V.
    QTest::newRow("start above stop sweeps down")
        << "3"
        << "1" << QStringList{"5"} << QVector<double>{3.0, 2.5, 2.0, 1.5, 1.0} << 1e-6;
    // The control accepts 1.95 as it is only while its slider already stands at 2.
    QTest::newRow("step count between 1.9 and 2")
        << "1.5"
        << "3" << QStringList{"2", "1.95"} << QVector<double>{1.5} << 1e-6;
}

void TestResponseMeasurement::sweep() {
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QStringList, typedSteps);
    QFETCH(QVector<double>, outputs);
    QFETCH(double, tolerance);

    SweepBench bench;
    if (!start.isEmpty()) {
        typeValue(bench.control("startVoltageControl"), start);
        typeValue(bench.control("stopVoltageControl"), stop);
    }
    for (const QString& count : qAsConst(typedSteps)) {
        typeValue(bench.control("stepsControl"), count);
    }

    STEP(bench.pressStart());
    for (int i = 0; i < outputs.size(); ++i) {
        // Start has already emitted the first output and each fired step adds one more, so before
        // wait i there are exactly i + 1.
        QCOMPARE(bench.outputs.size(), i + 1);
        QVERIFY2(qAbs(bench.outputs.last() - outputs.at(i)) <= tolerance,
                 qPrintable(QStringLiteral("output %1 is %2, expected %3")
                                .arg(i)
                                .arg(double(bench.outputs.last()), 0, 'g', 9)
                                .arg(outputs.at(i), 0, 'g', 9)));
        bench.answer();
        // Firing the last wait only stores the last answer: it emits no further output and leaves
        // the timer stopped, as the checks after the loop require.
        STEP(bench.fireStep(i == 0 ? FirstWaitMs : DefaultDelayMs));
    }
    QVERIFY(!bench.timer()->isActive());
    QCOMPARE(bench.outputs.size(), outputs.size());
    QCOMPARE(bench.events.count(QStringLiteral("start")), 1);

    QVector<Point> expected;
    // The expected keys come from the emitted floats, not from the data row, so the plotted points
    // can be compared exactly even where the outputs have a tolerance.
    for (float volts : qAsConst(bench.outputs)) {
        expected.append({volts, response(volts)});
    }
    QCOMPARE(bench.points(), sortedPoints(expected));
}

void TestResponseMeasurement::twoStepsSetBothOutputsBeforeTheLastInput() {
    SweepBench bench;
    typeValue(bench.control("startVoltageControl"), "0.5");
    typeValue(bench.control("stopVoltageControl"), "2.5");
    typeValue(bench.control("stepsControl"), "2");

    STEP(bench.pressStart());
    QCOMPARE(bench.events, (QStringList{"start", "output"}));
    QCOMPARE(bench.outputs.last(), 0.5f);
    // The reading belongs to the 0.5 V output and must arrive before the first wait ends, because
    // that is when it is stored and the output moves on.
    bench.window.input(7.0f);

    // After the first wait the stop voltage is set and the first input stored.
    STEP(bench.fireStep(FirstWaitMs));
    QCOMPARE(bench.outputs.size(), 2);
    QCOMPARE(bench.outputs.last(), 2.5f);
    const double start = bench.outputs.at(0);
    const double stop = bench.outputs.at(1);
    // The stop voltage is plotted as soon as it is set, with 0 as its value until its own reading
    // is stored.
    QCOMPARE(bench.points(), (QVector<Point>{{start, 7.0}, {stop, 0.0}}));
    bench.window.input(8.0f);

    STEP(bench.fireStep(DefaultDelayMs));
    // The second wait stores 8.0 for the stop voltage and sets nothing new, so there are still two
    // outputs.
    QCOMPARE(bench.outputs.size(), 2);
    QCOMPARE(bench.points(), (QVector<Point>{{start, 7.0}, {stop, 8.0}}));
    QVERIFY(!bench.timer()->isActive());
}

void TestResponseMeasurement::unmeasuredStepsArePlottedAtTheOrigin() {
    SweepBench bench;
    typeValue(bench.control("startVoltageControl"), "1");
    typeValue(bench.control("stopVoltageControl"), "2.5");
    typeValue(bench.control("stepsControl"), "4");

    STEP(bench.pressStart());
    bench.window.input(0.25f);
    STEP(bench.fireStep(FirstWaitMs));
    const double first = bench.outputs.at(0);
    const double second = bench.outputs.at(1);
    // The graph has all four points from the first step on. The outputs run 1, 1.5, 2 and 2.5 V:
    // after one wait the first is measured, the second has its voltage but no value, and the other
    // two are still at (0, 0).
    QCOMPARE(bench.points(), sortedPoints({{first, 0.25}, {second, 0.0}, {0.0, 0.0}, {0.0, 0.0}}));

    bench.window.input(0.5f);
    STEP(bench.fireStep(DefaultDelayMs));
    const double third = bench.outputs.at(2);
    // One step later the second point has its value and the third its voltage, which leaves a
    // single point at the origin.
    QCOMPARE(bench.points(),
             sortedPoints({{first, 0.25}, {second, 0.5}, {third, 0.0}, {0.0, 0.0}}));
}

void TestResponseMeasurement::startDuringSweepRestartsIt() {
    SweepBench bench;
    typeValue(bench.control("startVoltageControl"), "1");
    typeValue(bench.control("stopVoltageControl"), "2");
    typeValue(bench.control("stepsControl"), "3");

    STEP(bench.pressStart());
    bench.answer();
    STEP(bench.fireStep(FirstWaitMs));
    bench.answer();
    STEP(bench.fireStep(DefaultDelayMs));
    // The third output is set but its wait is still running, so the next Start interrupts an
    // unfinished sweep.
    QCOMPARE(bench.outputs.size(), 3);

    // Forgets the signals of the first sweep, so that the checks below see only what the second
    // Start emits.
    bench.events.clear();
    bench.outputs.clear();
    STEP(bench.pressStart());
    QCOMPARE(bench.events, (QStringList{"start", "output"}));
    const double start = bench.outputs.last();
    QCOMPARE(start, double(bench.control("startVoltageControl")->getValue()));

    // Fresh arrays: nothing of the interrupted sweep stays, and the first wait comes again.
    bench.window.input(9.0f);
    // The wait must be 100 ms again; a restart that carried on with the old sweep would wait 20
    // ms.
    STEP(bench.fireStep(FirstWaitMs));
    const double second = bench.outputs.last();
    // Only the new reading of 9.0 is there. The second point has its voltage alone and the third
    // is back at the origin, although the first sweep had already set it.
    QCOMPARE(bench.points(), sortedPoints({{start, 9.0}, {second, 0.0}, {0.0, 0.0}}));
}

void TestResponseMeasurement::sweepRunsOnItsOwnTimer() {
    SweepBench bench;
    // Three steps take about 140 ms in real waits, 100 + 20 + 20, far below the time-out of the
    // test.
    typeValue(bench.control("stepsControl"), "3");
    // The meter answers from the event loop, some time after the output changed.
    QObject::connect(
        &bench.window, &ResponseMeasurement::output, &bench.window,
        [&bench](float volts) { bench.window.input(response(volts)); }, Qt::QueuedConnection);

    STEP(bench.pressStart());
    // Three outputs alone do not mean the end: the last answer is stored only when the wait after
    // the third output runs out, and then the timer stays stopped.
    QTRY_VERIFY_WITH_TIMEOUT(bench.outputs.size() == 3 && !bench.timer()->isActive(),
                             SweepTimeoutMs);
    QVector<Point> expected;
    for (float volts : qAsConst(bench.outputs)) {
        expected.append({volts, response(volts)});
    }
    QCOMPARE(bench.points(), sortedPoints(expected));
}

QTEST_MAIN(TestResponseMeasurement)
#include "tst_responsemeasurement.moc"
