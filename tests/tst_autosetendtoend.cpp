// The oscilloscope's Auto against the simulated board, served on a pseudo-terminal by the
// standalone board program and opened by the main window through the real serial port: the
// generator's waveforms, the PWM output and a fixed voltage, each set in its own window.

#include "Application.h"
#include "ButtonHit.h"
#include "ChannelControl.h"
#include "ControlEntry.h"
#include "ExtendedPlot.h"
#include "FrequencyControl.h"
#include "GeneratorWidget.h"
#include "GraphPoints.h"
#include "PWMWidget.h"
#include "ScopeAutoset.h"
#include "ScopeWidget.h"
#include "SignalMeasurement.h"
#include "SliderControl.h"
#include "TestStep.h"
#include "ViewerOnBoard.h"
#include "WaveformMeasurement.h"
#include "WidgetFinder.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// The limit for a single answer or capture, while AutosetTimeoutMs below covers a whole search.
constexpr int BoardTimeoutMs = ViewerOnBoard::AnswerTimeoutMs;
// The slowest case takes four captures, the longest 1.6 s, with the settings' throttling
// between them; the test waits several times as long.
constexpr int AutosetTimeoutMs = 30000;
// The generator's output and the PWM output span the supply.
constexpr double FullScale = 3.3;
// Typed into the voltage slider and later expected as the average of the samples, so both uses
// follow a change here.
constexpr double FixedVolts = 1.0;
// Relative to the expected frequency: at 1000 Hz, readings between 970 and 1030 Hz pass.
constexpr double FrequencyTolerance = 0.03;
// Absolute, in volts, and shared by three checks: the reported peak-to-peak value, the trigger
// level and the average of the fixed voltage.
constexpr double VoltsTolerance = 0.1;
constexpr double FewestPeriods = 2.0;
constexpr double MostPeriods = 6.0;
// Leaves room for one capture beyond the four of the slowest case.
constexpr int MostCaptures = 5;
// The trigger position that the window starts with, in tenths of a percent, as the board places
// the trigger sample.
constexpr int TriggerTenths = 150;
// The converter's noise around the trigger sample.
constexpr double LevelTolerance = 0.01;

// Passed through the data table as int, because a test column needs a type known to Qt's meta-type
// system.
enum class Source { Generator, Pwm, FixedVoltage };

} // namespace

using WidgetFinder::button;
using WidgetFinder::checkBox;
using WidgetFinder::press;
using WidgetFinder::topLevel;

// QtTest runs the private slots as tests, so the helpers stand in a plain private section. A
// failed QVERIFY returns from the helper it stands in and not from the test, which is why calls to
// helpers go through STEP.
class TestAutosetEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void autoFitsTheCaptureToTheSignal_data();
    void autoFitsTheCaptureToTheSignal();
    void stopEndsAuto();
    void disconnectingEndsAuto();
    void theFirstStartPointsToAuto();

private:
    void connectAndOpenScope();
    void setGenerator(const QString& shape, int hertz);
    void setFixedVoltage();
    void setPwmOnChannelTwo();
    void checkPeriodicCapture(double hertz);
    void checkFlatCapture();

    ViewerOnBoard viewer;
    // Borrowed from viewer and not deleted here. It is null until connectAndOpenScope() has run,
    // so whatever searches the scope window must come after that call.
    ScopeWidget* scope = nullptr;
};

// QtTest calls this before every data row as well, so settings made for one row are followed by a
// new start before the next.
void TestAutosetEndToEnd::init() {
    STEP(viewer.start());
}

// Runs after a failed test too. Clearing the pointer with the stop keeps a later test from
// reaching for the previous window.
void TestAutosetEndToEnd::cleanup() {
    viewer.stop();
    scope = nullptr;
}

void TestAutosetEndToEnd::connectAndOpenScope() {
    STEP(viewer.connect());
    STEP(viewer.openScope());
    scope = viewer.scope();
}

// Drives the generator window as a user would: the shape is picked by the text on its radio button
// and the frequency is typed in.
void TestAutosetEndToEnd::setGenerator(const QString& shape, int hertz) {
    STEP(press(button(viewer.window(), "Generator")));
    auto* generator = topLevel<GeneratorWidget>();
    QVERIFY(generator != nullptr);
    QRadioButton* shapeButton = WidgetFinder::childWithText<QRadioButton>(generator, shape);
    QVERIFY(shapeButton != nullptr);
    clickButton(shapeButton);
    QVERIFY(shapeButton->isChecked());
    // The control's value is a float, which holds the whole frequencies of the table exactly, up
    // to 100000, so the comparison below needs no tolerance.
    auto* frequency = generator->findChild<FrequencyControl*>("frequencyControl");
    QVERIFY(frequency != nullptr);
    // The generator starts at the frequency of one case, which is then on the board already.
    if (frequency->getValue() != float(hertz))
        QVERIFY(typeAndSend(frequency, QString::number(hertz), BoardTimeoutMs));
}

void TestAutosetEndToEnd::setFixedVoltage() {
    STEP(press(button(viewer.window(), "Generator")));
    auto* generator = topLevel<GeneratorWidget>();
    QVERIFY(generator != nullptr);
    // A click toggles the box, so this counts on a window where it is still unticked.
    clickButton(checkBox(generator, "Force fixed voltage"));
    QVERIFY(typeAndSend(generator->findChild<SliderControl*>("voltageSlider"),
                        QString::number(FixedVolts), BoardTimeoutMs));
}

// The board wires the PWM output to channel 2, which becomes the trigger channel.
void TestAutosetEndToEnd::setPwmOnChannelTwo() {
    STEP(press(button(viewer.window(), "PWM output")));
    auto* pwm = topLevel<PWMWidget>();
    QVERIFY(pwm != nullptr);
    // Just the duty cycle is set. The 100 Hz that the table expects is the frequency the output
    // has without being touched.
    QVERIFY(typeAndSend(pwm->findChild<SliderControl*>("dutyCycleSlider"), "25", BoardTimeoutMs));
    auto* channels = scope->findChild<ChannelControl*>();
    clickButton(checkBox(scope, "Channel 2"));
    // The buttons come in child order, so index 1 is taken as channel 2's; the check on
    // getTriggerChannel() below confirms it.
    const QList<QRadioButton*> triggers = channels->findChildren<QRadioButton*>();
    QVERIFY(triggers.size() > 1);
    clickButton(triggers.at(1));
    QCOMPARE(channels->getTriggerChannel(), 1);
    // Binary 11: channel 2 was added and channel 1 stayed on, so the search has to follow the
    // trigger channel and not the first active one.
    QCOMPARE(channels->getActiveChannelMask(), 3u);
}

void TestAutosetEndToEnd::autoFitsTheCaptureToTheSignal_data() {
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("hertz");
    for (int hertz : {10, 100, 1000, 10000, 100000})
        QTest::addRow("sine %d Hz", hertz) << int(Source::Generator) << "Sine" << hertz;
    QTest::newRow("square 1 kHz") << int(Source::Generator) << "Square" << 1000;
    QTest::newRow("square 100 kHz") << int(Source::Generator) << "Square" << 100000;
    QTest::newRow("triangle 1 kHz") << int(Source::Generator) << "Triangle" << 1000;
    QTest::newRow("triangle 10 Hz") << int(Source::Generator) << "Triangle" << 10;
    // Here the shape is not a setting but the word expected in the report, since a pulse output
    // should read as square-like.
    QTest::newRow("PWM 100 Hz at 25 % on channel 2") << int(Source::Pwm) << "Square" << 100;
    // The empty shape and the zero are placeholders: this row returns before the code that
    // compares a shape or divides by hertz.
    QTest::newRow("fixed 1.0 V") << int(Source::FixedVoltage) << QString() << 0;
}

// Sets up the row's source, lets Auto run to its end, then checks twice: first what the status
// text claims, then what a fresh capture under the new settings shows.
void TestAutosetEndToEnd::autoFitsTheCaptureToTheSignal() {
    QFETCH(int, source);
    QFETCH(QString, shape);
    QFETCH(int, hertz);
    STEP(connectAndOpenScope());
    if (source == int(Source::Generator))
        STEP(setGenerator(shape, hertz));
    else if (source == int(Source::Pwm))
        STEP(setPwmOnChannelTwo());
    else
        STEP(setFixedVoltage());

    auto* autoset = scope->findChild<ScopeAutoset*>();
    QVERIFY(autoset != nullptr);
    // Both spies are made before the press, because a spy records just the signals emitted after
    // its construction.
    QSignalSpy finished(autoset, &ScopeAutoset::finished);
    QSignalSpy captures(scope, &ScopeWidget::captureShown);
    STEP(press(button(scope, "Auto")));
    // wait() succeeds on a signal emitted during the wait, so the search must end in the event
    // loop and not within the press itself.
    QVERIFY(finished.wait(AutosetTimeoutMs));
    const QString text = finished.at(0).at(0).toString();
    QCOMPARE(scope->findChild<QLabel*>("autosetStatus")->text(), text);
    // Two counts are held to the same limit: the captures the window showed and those the search
    // says it took.
    QVERIFY2(captures.size() <= MostCaptures, qPrintable(QString::number(captures.size())));
    QVERIFY(autoset->capturesTaken() <= MostCaptures);

    if (source == int(Source::FixedVoltage)) {
        QCOMPARE(text, QStringLiteral("Auto: no periodic signal"));
        STEP(checkFlatCapture());
        return;
    }
    // A text such as "Auto: 10.0 kHz sine-like, 3.30 Vpp" yields "10.0", "k", "sine" and "3.30".
    // The anchors reject any text before or after.
    const QRegularExpressionMatch found =
        QRegularExpression(R"(^Auto: ([0-9.]+) (k?)Hz (\w+)-like, ([0-9.]+) Vpp$)").match(text);
    QVERIFY2(found.hasMatch(), qPrintable(text));
    // "10.0" with "k" becomes 10000; without the prefix the second group is empty and the factor
    // is 1.
    const double reported = found.captured(1).toDouble() * (found.captured(2) == "k" ? 1e3 : 1.0);
    QVERIFY2(std::fabs(reported / hertz - 1.0) < FrequencyTolerance, qPrintable(text));
    QCOMPARE(found.captured(3), shape.toLower());
    QVERIFY2(std::fabs(found.captured(4).toDouble() - FullScale) < VoltsTolerance,
             qPrintable(text));
    STEP(checkPeriodicCapture(hertz));
}

// The next capture, in normal trigger mode: the board sends one only on a trigger event, on the
// rising edge through the level, which lies at the trigger position.
void TestAutosetEndToEnd::checkPeriodicCapture(double hertz) {
    // With auto trigger on, a capture could arrive without a trigger event, and the samples
    // checked below would prove nothing about the level.
    QVERIFY(!checkBox(scope, "Auto trigger")->isChecked());
    QVERIFY(checkBox(scope, "Rising edge")->isChecked());
    QVERIFY(!checkBox(scope, "Falling edge")->isChecked());
    const float level = scope->findChild<SliderControl*>("triggerSlider")->getValue();
    // A signal spanning the supply has its middle at 1.65 V, so levels between 1.55 V and 1.75 V
    // pass.
    QVERIFY2(std::fabs(level - FullScale / 2) < VoltsTolerance, qPrintable(QString::number(level)));

    // Made after the search has finished, so the samples come from a capture shown later than the
    // last one Auto used.
    QSignalSpy captures(scope, &ScopeWidget::captureShown);
    QVERIFY(captures.wait(BoardTimeoutMs));
    auto* channels = scope->findChild<ChannelControl*>();
    const int stream = channels->getTriggerChannel();
    auto* plot = scope->findChild<ExtendedPlot*>();
    const QVector<double> samples = valuesOf(plot->graph(stream));
    // The plot stacks the channels 4.0 apart: on channel 2, index 1, a level of 1.65 V is stored
    // as 5.65. The offset must come off before comparing with volts.
    const double offset = stream * 4.0;
    QVERIFY(samples.size() > 2);
    // 150 tenths of a percent are 15 %, so a capture of 2000 samples has its trigger sample at
    // index 300.
    const int triggerSample = samples.size() * TriggerTenths / 1000;
    // A rising edge has the sample before the trigger at or below the level and the trigger sample
    // at or above it; the tolerance widens both sides.
    QVERIFY(samples.at(triggerSample - 1) - offset <= level + LevelTolerance);
    QVERIFY(samples.at(triggerSample) - offset >= level - LevelTolerance);

    // The statistics must be filled first, as the waveform measurement takes them as input along
    // with the same samples.
    SignalMeasurement statistics;
    statistics.input(&samples);
    WaveformMeasurement waveform;
    const double rate = scope->findChild<FrequencyControl*>("sampleRateControl")->getValue();
    waveform.input(samples.constData(), samples.size(), statistics, offset, rate);
    QVERIFY(waveform.hasFrequency());
    QVERIFY(std::fabs(waveform.frequency / hertz - 1.0) < FrequencyTolerance);
    // At 1000 Hz, 2000 samples taken at 500000 per second hold 1000 * 2000 / 500000 = 4 periods.
    // The product is formed in double, so large buffers at high frequencies cannot overflow an
    // int.
    const double periods = hertz * samples.size() / rate;
    QVERIFY2(periods >= FewestPeriods && periods <= MostPeriods,
             qPrintable(QString::number(periods)));
}

void TestAutosetEndToEnd::checkFlatCapture() {
    // A constant voltage has no edge to trigger on, so without auto trigger the wait below would
    // get no capture.
    QVERIFY(checkBox(scope, "Auto trigger")->isChecked());
    QSignalSpy captures(scope, &ScopeWidget::captureShown);
    QVERIFY(captures.wait(BoardTimeoutMs));
    // Channel 1 is drawn without an offset, so its average compares directly with volts.
    const QVector<double> samples = valuesOf(scope->findChild<ExtendedPlot*>()->graph(0));
    SignalMeasurement statistics;
    statistics.input(&samples);
    QVERIFY2(std::fabs(statistics.average - FixedVolts) < VoltsTolerance,
             qPrintable(QString::number(statistics.average)));
}

// Stop while Auto searches ends the search, says so and leaves the board stopped.
void TestAutosetEndToEnd::stopEndsAuto() {
    STEP(connectAndOpenScope());
    // The slowest signal of the table: two periods alone last 0.2 s, which keeps the search busy
    // long enough to be interrupted.
    STEP(setGenerator("Sine", 10));
    auto* autoset = scope->findChild<ScopeAutoset*>();
    QSignalSpy finished(autoset, &ScopeAutoset::finished);
    QSignalSpy captures(scope, &ScopeWidget::captureShown);
    STEP(press(button(scope, "Auto")));
    QVERIFY(autoset->isRunning());
    // Waiting for one capture places the Stop in the middle of the search and not before its first
    // answer.
    QVERIFY(captures.wait(BoardTimeoutMs));
    STEP(press(button(scope, "Stop")));
    // Nothing waits between the press and this check, so the search must have ended, exactly once,
    // by the time press() returns.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("Auto: stopped"));
    QVERIFY(!autoset->isRunning());
    QCOMPARE(scope->findChild<QLabel*>("autosetStatus")->text(), QStringLiteral("Auto: stopped"));
}

void TestAutosetEndToEnd::disconnectingEndsAuto() {
    STEP(connectAndOpenScope());
    auto* autoset = scope->findChild<ScopeAutoset*>();
    QSignalSpy finished(autoset, &ScopeAutoset::finished);
    STEP(press(button(scope, "Auto")));
    QVERIFY(autoset->isRunning());
    // Pressed without waiting for a capture, so the search loses the board while its first one may
    // still be due.
    STEP(press(button(viewer.window(), "Disconnect")));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toString(),
             QStringLiteral("Auto: stopped, the board went away or started afresh"));
    QVERIFY(!autoset->isRunning());
}

// The first Start keeps the window's initial settings and points to Auto, once; the button's
// tooltip says what it does and names its key.
void TestAutosetEndToEnd::theFirstStartPointsToAuto() {
    STEP(connectAndOpenScope());
    auto* status = scope->findChild<QLabel*>("autosetStatus");
    QVERIFY(status != nullptr);
    // An empty label at the outset means that the hint seen later comes from Start.
    QVERIFY(status->text().isEmpty());
    QCOMPARE(button(scope, "Auto")->toolTip(),
             QStringLiteral("Auto: find the signal on the trigger channel and set the sample rate, "
                            "buffer and trigger to show a few periods (F7)"));
    // Read before Start, so that the comparison below shows the hint leaves the rate alone.
    const float rate = scope->findChild<FrequencyControl*>("sampleRateControl")->getValue();
    STEP(press(button(scope, "Start")));
    const QString hint =
        QStringLiteral("Press Auto (F7) to fit the sample rate and trigger to the signal");
    QCOMPARE(status->text(), hint);
    QCOMPARE(scope->findChild<FrequencyControl*>("sampleRateControl")->getValue(), rate);
    STEP(press(button(scope, "Stop")));
    // Cleared by hand, since otherwise the first hint, still standing, could not be told from a
    // second one.
    status->clear();
    STEP(press(button(scope, "Start")));
    QVERIFY(status->text().isEmpty());
}

QTEST_MAIN(TestAutosetEndToEnd)
#include "tst_autosetendtoend.moc"
