// The frequency response window against the simulated board, served on a pseudo-terminal by
// the standalone board program and opened by the main window through the real serial port: the
// sweep drives the generator through the board's RC low-pass to an oscilloscope channel.

#include "Application.h"
#include "BoardProgram.h"
#include "CommandEncoding.h"
#include "ExtendedPlot.h"
#include "FileAnswers.h"
#include "FrequencyControl.h"
#include "FrequencyResponseWidget.h"
#include "FrequencySweep.h"
#include "GeneratorWidget.h"
#include "MessageBoxCatcher.h"
#include "PlotMenu.h"
#include "PortSelection.h"
#include "RunLight.h"
#include "ScopeWidget.h"
#include "SliderControl.h"
#include "StatusPanel.h"
#include "TestStep.h"
#include "WidgetFinder.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int BoardTimeoutMs = 10000;
// The slowest sweep here captures for about two seconds and moves a few kilobytes a point.
constexpr int SweepTimeoutMs = 60000;

// The board's circuit: a first-order RC low-pass from the generator to the response channel.
constexpr double CornerHertz = 1000.0;
constexpr int CircuitChannel = 1;
const QString CircuitConfiguration = QStringLiteral("Configuration: analog_only");
const QString CircuitImpedance = QStringLiteral("Maximum input impedance: 100 kOhms");
// Above this the response stands clear of the converter's noise.
constexpr double LeastResponseSnrDb = 10.0;
constexpr double GainToleranceDb = 0.5;
constexpr double PhaseToleranceDegrees = 5.0;
constexpr double CornerTolerance = 0.05;

// What the user had set before the sweep, in the windows' own fields: a triangle that crosses
// the scope's trigger level, so that the scope's own captures come again after the sweep.
const char UserSampleRate[] = "20000";
const char UserBufferSize[] = "500";
const char UserGeneratorFrequency[] = "250";
const char UserAmplitude[] = "60";
const char UserOffset[] = "20";

void typeValue(QWidget* control, const QString& text) {
    auto* field = control->findChild<QLineEdit*>();
    QVERIFY(field != nullptr);
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

void compareScope(const ScopeWidget::Settings& actual, const ScopeWidget::Settings& expected) {
    QCOMPARE(actual.triggerLevel, expected.triggerLevel);
    QCOMPARE(actual.triggerPosition, expected.triggerPosition);
    QCOMPARE(actual.sampleRate, expected.sampleRate);
    QCOMPARE(actual.bufferSize, expected.bufferSize);
    QCOMPARE(actual.channelMask, expected.channelMask);
    QCOMPARE(actual.triggerChannel, expected.triggerChannel);
    QCOMPARE(actual.risingEdge, expected.risingEdge);
    QCOMPARE(actual.fallingEdge, expected.fallingEdge);
    QCOMPARE(actual.autoTrigger, expected.autoTrigger);
    QCOMPARE(actual.single, expected.single);
    QCOMPARE(int(actual.runState), int(expected.runState));
}

void compareGenerator(const GeneratorWidget::Settings& actual,
                      const GeneratorWidget::Settings& expected) {
    QCOMPARE(actual.frequency, expected.frequency);
    QCOMPARE(actual.amplitude, expected.amplitude);
    QCOMPARE(actual.offset, expected.offset);
    QCOMPARE(actual.voltage, expected.voltage);
    QCOMPARE(actual.fixedVoltage, expected.fixedVoltage);
    QCOMPARE(int(actual.shape), int(expected.shape));
    QCOMPARE(actual.running, expected.running);
}

bool impedanceShown(const QWidget* scope, const QString& text) {
    return WidgetFinder::childWithText<QLabel>(scope, text) != nullptr;
}

double lowPassGainDb(double hertz) {
    return -10.0 * std::log10(1.0 + (hertz / CornerHertz) * (hertz / CornerHertz));
}

double lowPassPhaseDegrees(double hertz) {
    return -std::atan(hertz / CornerHertz) * 180.0 / M_PI;
}

} // namespace

using WidgetFinder::button;
using WidgetFinder::press;
using WidgetFinder::topLevel;

class TestFrequencyResponseEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aSweepMeasuresTheBoardsLowPass();
    void theWindowsGetTheirSettingsBackAfterAStop();
    void aBoardThatGoesEndsTheSweep();
    void aBoardThatFallsSilentEndsTheSweep();

private:
    void connectAndOpen();
    void setupIsRefusedWhileTheSweepRuns();
    void setUserSettings();
    void setSweep(const QString& start, const QString& stop, const QString& perDecade);
    void runSweep(FrequencySweep::Outcome expected);

    BoardProgram board;
    std::unique_ptr<Application> window;
    FrequencyResponseWidget* response = nullptr;
    ScopeWidget* scope = nullptr;
    GeneratorWidget* generator = nullptr;
};

void TestFrequencyResponseEndToEnd::init() {
    STEP(board.start());
    window = std::make_unique<Application>();
    window->show();
}

void TestFrequencyResponseEndToEnd::cleanup() {
    window.reset();
    response = nullptr;
    scope = nullptr;
    generator = nullptr;
    board.stop();
}

void TestFrequencyResponseEndToEnd::connectAndOpen() {
    selectSerialPort(*window, board.portPath());
    STEP(press(button(window.get(), "Connect")));
    response = topLevel<FrequencyResponseWidget>();
    scope = topLevel<ScopeWidget>();
    generator = topLevel<GeneratorWidget>();
    QVERIFY(response && scope && generator);
    // The board's circuit is wired in its configuration without the PWM output, whose pin
    // the response takes. The oscilloscope's input impedance follows the last answer.
    STEP(press(button(window.get(), "Next configuration")));
    QTRY_VERIFY_WITH_TIMEOUT(statusPanelTexts(window.get()).contains(CircuitConfiguration),
                             BoardTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(impedanceShown(scope, CircuitImpedance), BoardTimeoutMs);
    QPushButton* opener = button(window.get(), "Frequency response");
    QVERIFY(opener != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(opener->isEnabled(), BoardTimeoutMs);
    STEP(press(opener));
    QVERIFY(response->isVisible());
    QCOMPARE(response->findChild<QComboBox*>("referenceBox")->currentText(), QStringLiteral("CH1"));
    QCOMPARE(response->findChild<QComboBox*>("responseBox")->currentIndex(), CircuitChannel);
}

// The scope runs at a rate and buffer of the user's, the generator makes a shape of his.
void TestFrequencyResponseEndToEnd::setUserSettings() {
    STEP(press(button(window.get(), "Oscilloscope")));
    STEP(press(button(window.get(), "Generator")));
    STEP(typeValue(scope->findChild<FrequencyControl*>("sampleRateControl"), UserSampleRate));
    STEP(typeValue(scope->findChild<SliderControl*>("bufferSlider"), UserBufferSize));
    STEP(press(button(scope, "Start")));
    STEP(typeValue(generator->findChild<FrequencyControl*>("frequencyControl"),
                   UserGeneratorFrequency));
    STEP(typeValue(generator->findChild<SliderControl*>("amplitudeSlider"), UserAmplitude));
    STEP(typeValue(generator->findChild<SliderControl*>("offsetSlider"), UserOffset));
    STEP(press(WidgetFinder::childWithText<QAbstractButton>(generator, "Triangle")));
    STEP(press(button(generator, "Start")));
}

void TestFrequencyResponseEndToEnd::setSweep(const QString& start, const QString& stop,
                                             const QString& perDecade) {
    STEP(typeValue(response->findChild<FrequencyControl*>("startControl"), start));
    STEP(typeValue(response->findChild<FrequencyControl*>("stopControl"), stop));
    STEP(typeValue(response->findChild<SliderControl*>("pointsControl"), perDecade));
}

void TestFrequencyResponseEndToEnd::runSweep(FrequencySweep::Outcome expected) {
    QSignalSpy finished(response->sweep(), &FrequencySweep::finished);
    STEP(press(button(response, "Start")));
    QVERIFY(response->sweep()->isRunning());
    QCOMPARE(runLightText(response), QStringLiteral("Waiting"));
    QVERIFY(!scope->findChild<SliderControl*>("bufferSlider")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, SweepTimeoutMs);
    QCOMPARE(finished.at(0).at(0).value<FrequencySweep::Outcome>(), expected);
    QVERIFY(scope->findChild<SliderControl*>("bufferSlider")->isEnabled());
}

void TestFrequencyResponseEndToEnd::aSweepMeasuresTheBoardsLowPass() {
    STEP(connectAndOpen());
    STEP(setUserSettings());
    const ScopeWidget::Settings scopeBefore = scope->settings();
    const GeneratorWidget::Settings generatorBefore = generator->settings();
    QCOMPARE(int(scopeBefore.runState), int(ScopeWidget::Running));
    QVERIFY(generatorBefore.running);

    STEP(setSweep("10", "100000", "5"));
    STEP(runSweep(FrequencySweep::Completed));

    const QVector<ResponsePoint>& points = response->points();
    QCOMPARE(points.size(), 21);
    // Measured at what the generator really makes, not at what was asked of it.
    bool inRange = true;
    QCOMPARE(points.first().frequency, Encoding::Generator::outputFrequency(
                                           Encoding::Generator::phaseIncrement(10.0f, &inRange)));
    QVERIFY(points.first().frequency != 10.0);
    int measured = 0;
    for (const ResponsePoint& point : points) {
        if (!(point.responseSnrDb > LeastResponseSnrDb))
            continue;
        ++measured;
        const QByteArray where = QByteArray::number(point.frequency) + " Hz";
        QVERIFY2(std::fabs(point.gainDb - lowPassGainDb(point.frequency)) < GainToleranceDb,
                 where + ": " + QByteArray::number(point.gainDb) + " dB");
        QVERIFY2(std::fabs(point.phaseDegrees - lowPassPhaseDegrees(point.frequency)) <
                     PhaseToleranceDegrees,
                 where + ": " + QByteArray::number(point.phaseDegrees) + " degrees");
    }
    QVERIFY(measured >= points.size() - 2);
    QCOMPARE(response->cutoffFrequencies().size(), 1);
    QVERIFY(std::fabs(response->cutoffFrequencies().first() / CornerHertz - 1.0) < CornerTolerance);
    QVERIFY(response->findChild<QLabel*>("resultLabel")->text().contains("-3 dB: "));

    // Both graphs hold every point, and the windows are as the user left them.
    QCOMPARE(response->findChild<ExtendedPlot*>("gainPlot")->graph(0)->dataCount(), 21);
    QCOMPARE(response->findChild<ExtendedPlot*>("phasePlot")->graph(0)->dataCount(), 21);
    STEP(compareScope(scope->settings(), scopeBefore));
    STEP(compareGenerator(generator->settings(), generatorBefore));
    // The plot's file holds every point as the plots show it.
    QTemporaryDir folder;
    const QString path = folder.filePath("response.csv");
    {
        FileAnswers files;
        files.choose(path);
        const QStringList entries = chooseFromPlotMenu(
            response->findChild<ExtendedPlot*>("gainPlot"), "Store all channels…");
        QVERIFY(entries.contains("Save image…"));
        QCOMPARE(files.count(), 1);
    }
    QFile table(path);
    QVERIFY(table.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = table.readAll().split('\n');
    QCOMPARE(lines.size(), points.size() + 2);
    QCOMPARE(lines.first(), QByteArray("frequency_Hz,gain_dB,phase_deg\r"));
    QVERIFY(lines.last().isEmpty());
    for (int i = 0; i < points.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i + 1).trimmed().split(',');
        QCOMPARE(fields.size(), 3);
        QVERIFY(std::fabs(fields.at(0).toDouble() - points.at(i).frequency) < 0.001);
        QVERIFY(std::fabs(fields.at(1).toDouble() - points.at(i).gainDb) < 0.0001);
    }

    // The user's acquisition runs again.
    QTRY_COMPARE_WITH_TIMEOUT(runLightText(scope), QStringLiteral("Running"), BoardTimeoutMs);
}

void TestFrequencyResponseEndToEnd::theWindowsGetTheirSettingsBackAfterAStop() {
    STEP(connectAndOpen());
    STEP(setUserSettings());
    STEP(press(button(scope, "Stop")));
    const ScopeWidget::Settings scopeBefore = scope->settings();
    const GeneratorWidget::Settings generatorBefore = generator->settings();

    STEP(setSweep("10", "1000", "10"));
    QSignalSpy points(response->sweep(), &FrequencySweep::pointMeasured);
    QSignalSpy finished(response->sweep(), &FrequencySweep::finished);
    STEP(press(button(response, "Start")));
    QTRY_VERIFY_WITH_TIMEOUT(points.size() >= 2, SweepTimeoutMs);
    // While it runs, the windows show what the sweep set.
    QVERIFY(generator->settings().frequency != generatorBefore.frequency);
    // One sweep at a time: a second one is refused and the first goes on undisturbed.
    QVERIFY(!button(response, "Start")->isEnabled());
    QVERIFY(!response->sweep()->start({SweepSettings{}, 50.0f, 0.0f, 2, 3}));
    QVERIFY(response->sweep()->isRunning());
    QCOMPARE(scope->settings().channelMask, 0x3u);
    QCOMPARE(int(generator->settings().shape), int(GeneratorWidget::Sine));
    STEP(setupIsRefusedWhileTheSweepRuns());
    STEP(press(button(response, "Stop")));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<FrequencySweep::Outcome>(), FrequencySweep::Stopped);
    QVERIFY(!response->sweep()->isRunning());
    STEP(compareScope(scope->settings(), scopeBefore));
    STEP(compareGenerator(generator->settings(), generatorBefore));
    QCOMPARE(runLightText(response), QStringLiteral("Stopped"));
    QVERIFY(response->findChild<QLabel*>("resultLabel")->text().contains("Stopped after"));

    // A second sweep after the first runs as the first did.
    points.clear();
    STEP(press(button(response, "Start")));
    QTRY_VERIFY_WITH_TIMEOUT(points.size() >= 1, SweepTimeoutMs);
    STEP(press(button(response, "Stop")));
    STEP(compareScope(scope->settings(), scopeBefore));
}

// A setup would set the generator and the oscilloscope that the sweep gives back as they were
// when it ends: it is refused with a message, and the sweep goes on with its own settings.
void TestFrequencyResponseEndToEnd::setupIsRefusedWhileTheSweepRuns() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fileName = folder.filePath("lab.json");
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(R"({"format": "kelvra-viewer-setup", "version": "1.0",
                           "generator": {"frequency": 5000}})") > 0);
    file.close();
    const float swept = generator->settings().frequency;

    MessageBoxCatcher catcher;
    FileAnswers answers;
    answers.choose(fileName);
    QAction* open = nullptr;
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("&Open setup…"))
            open = action;
    }
    QVERIFY(open != nullptr);
    open->trigger();
    QCOMPARE(answers.unanswered(), 0);
    QTRY_COMPARE(catcher.texts().size(), 1);
    QVERIFY2(catcher.texts().first().contains("sweep is running"),
             qPrintable(catcher.texts().first()));
    QVERIFY(response->sweep()->isRunning());
    QCOMPARE(generator->settings().frequency, swept);
}

void TestFrequencyResponseEndToEnd::aBoardThatGoesEndsTheSweep() {
    STEP(connectAndOpen());
    STEP(setSweep("10", "1000", "10"));
    QSignalSpy points(response->sweep(), &FrequencySweep::pointMeasured);
    QSignalSpy finished(response->sweep(), &FrequencySweep::finished);
    const ScopeWidget::Settings scopeBefore = scope->settings();
    STEP(press(button(response, "Start")));
    QTRY_VERIFY_WITH_TIMEOUT(points.size() >= 1, SweepTimeoutMs);
    board.kill();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, BoardTimeoutMs);
    QCOMPARE(finished.at(0).at(0).value<FrequencySweep::Outcome>(), FrequencySweep::BoardGone);
    STEP(compareScope(scope->settings(), scopeBefore));
    QVERIFY(button(response, "Start")->isEnabled());
}

// A board that hangs with its port open sends nothing more: the sweep gives up once the capture
// is long overdue, says so, and gives the windows back.
void TestFrequencyResponseEndToEnd::aBoardThatFallsSilentEndsTheSweep() {
    STEP(connectAndOpen());
    STEP(setSweep("1000", "10000", "10"));
    QSignalSpy points(response->sweep(), &FrequencySweep::pointMeasured);
    QSignalSpy finished(response->sweep(), &FrequencySweep::finished);
    const ScopeWidget::Settings scopeBefore = scope->settings();
    STEP(press(button(response, "Start")));
    QTRY_VERIFY_WITH_TIMEOUT(points.size() >= 1, SweepTimeoutMs);
    STEP(board.pause());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, SweepTimeoutMs);
    QCOMPARE(finished.at(0).at(0).value<FrequencySweep::Outcome>(), FrequencySweep::BoardSilent);
    QVERIFY(response->findChild<QLabel*>("resultLabel")->text().contains("sent no capture"));
    STEP(compareScope(scope->settings(), scopeBefore));
    QVERIFY(button(response, "Start")->isEnabled());
    board.resume();
}

QTEST_MAIN(TestFrequencyResponseEndToEnd)
#include "tst_frequencyresponseendtoend.moc"
