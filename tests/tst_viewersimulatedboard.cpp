#include "Application.h"
#include "ChildSignals.h"
#include "DebugLog.h"
#include "ExtendedPlot.h"
#include "GraphPoints.h"
#include "MainWindowView.h"
#include "MessageBoxCatcher.h"
#include "PortSelection.h"
#include "RunLight.h"
#include "ScopeWidget.h"
#include "StatusPanel.h"
#include "StdoutCapture.h"
#include "TestStep.h"
#include "WidgetFinder.h"

#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using MainWindowView::instrumentCaptions;
using WidgetFinder::press;

namespace {

const QString SimulatedBoardEntry = "Simulated board";
const QStringList AnalogInstruments = {"Oscilloscope", "Generator", "Volt meter"};
const QStringList TimerInstruments = {"PWM output", "PWM input", "Pulse counter"};
constexpr int StartTimeout = 10000;
constexpr int ExchangeTimeout = 20000;
constexpr int CapturesTimeout = 30000;

// The oscilloscope's initial settings: 1024 samples, the trigger at 15 % and 1.5 V, rising.
constexpr int InitialSamples = 1024;
constexpr int TriggerSample = InitialSamples * 15 / 100;
constexpr double TriggerVolts = 1.5;

// The sample nearest to place at which the trace rises through the level; -1 if it never does.
int risingCrossingNear(const QVector<double>& values, double level, int place) {
    int best = -1;
    for (int i = 1; i < values.size(); ++i) {
        const bool crosses = values[i - 1] < level && level <= values[i];
        if (crosses && (best < 0 || std::abs(i - place) < std::abs(best - place)))
            best = i;
    }
    return best;
}

// The volts in a statistics label such as "Max:  3.2870 V".
double labelVolts(const QWidget* window, const QString& caption) {
    const QRegularExpression pattern("^" + caption + R"(\s*(-?[0-9.]+) V$)");
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        const QRegularExpressionMatch match = pattern.match(label->text());
        if (match.hasMatch())
            return match.captured(1).toDouble();
    }
    return std::nan("");
}

} // namespace

// The main window with the simulated board: picked from the port list and run in-process, or
// served by the standalone program on a pseudo-terminal and opened through the real serial port.
class TestViewerSimulatedBoard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void simulatedBoardFollowsTheSystemsPorts();
    void mainWindowWorksWithTheBoard_data();
    void mainWindowWorksWithTheBoard();
    void simulatedBoardConnectsWithoutAWarning();
    void everyConnectSwitchesOnAFreshBoard();
    void quickSwitchesShowTheRightNames_data();
    void quickSwitchesShowTheRightNames();
    void firstStartDrawsATriggeredTrace();

private:
    void waitForIdentification(const DebugLog& log, int exchanges);
    void waitForCapabilityFlags();
    QPushButton* button(const QString& caption) const;
    QListWidget* portList() const;
    QStringList statusTexts() const;
    QStringList enabledInstruments() const;
    void selectBoard(bool throughTerminal);
    void startTerminalProgram();

    std::unique_ptr<Application> window;
    QProcess program;
};

void TestViewerSimulatedBoard::init() {
    window = std::make_unique<Application>();
    window->show();
}

void TestViewerSimulatedBoard::cleanup() {
    window.reset();
    if (program.state() != QProcess::NotRunning) {
        QVERIFY2(terminateChild(program), "the board program has no process id to signal");
        QVERIFY(program.waitForFinished(StartTimeout));
        QCOMPARE(program.exitCode(), 0);
    }
}

// The buttons follow the flags, which come after the name: a test whose configuration disables
// instruments waits for its buttons, one that offers all six for the flags themselves.
void TestViewerSimulatedBoard::waitForIdentification(const DebugLog& log, int exchanges) {
    QTRY_COMPARE_WITH_TIMEOUT(log.count("Configuration name: "), exchanges, ExchangeTimeout);
}

// Every instrument is enabled until flags arrive, so flags offering all six change nothing that
// shows. The board answers in order, and the flags were asked for before the name was logged:
// once its answer to a later command is in, the flags have been taken.
void TestViewerSimulatedBoard::waitForCapabilityFlags() {
    StdoutCapture output;
    STEP(press(button("Enter bootloader")));
    QTRY_VERIFY_WITH_TIMEOUT(output.flushedText().contains("no bootloader"), ExchangeTimeout);
}

QPushButton* TestViewerSimulatedBoard::button(const QString& caption) const {
    return WidgetFinder::button(window.get(), caption);
}

QListWidget* TestViewerSimulatedBoard::portList() const {
    return window->findChild<QListWidget*>();
}

QStringList TestViewerSimulatedBoard::statusTexts() const {
    return statusPanelTexts(window.get());
}

QStringList TestViewerSimulatedBoard::enabledInstruments() const {
    return MainWindowView::enabledInstruments(window.get());
}

void TestViewerSimulatedBoard::startTerminalProgram() {
    program.start(KELVRA_BOARD_SIMULATOR_PROGRAM, QStringList());
    QVERIFY(program.waitForStarted(StartTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), StartTimeout);
}

// The in-process board is the list's own last entry; the program's terminal is not a port the
// system lists, so it is added by its path.
void TestViewerSimulatedBoard::selectBoard(bool throughTerminal) {
    if (throughTerminal) {
        STEP(startTerminalProgram());
        selectSerialPort(*window, QString::fromLocal8Bit(program.readLine()).trimmed());
        return;
    }
    portList()->setCurrentRow(portList()->count() - 1);
    QCOMPARE(portList()->currentItem()->text(), SimulatedBoardEntry);
}

void TestViewerSimulatedBoard::simulatedBoardFollowsTheSystemsPorts() {
    QStringList expected;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        expected.append(port.portName());
    expected.append(SimulatedBoardEntry);
    for (int refresh = 0; refresh < 2; ++refresh) {
        QStringList listed;
        for (int row = 0; row < portList()->count(); ++row)
            listed.append(portList()->item(row)->text());
        QCOMPARE(listed, expected);
        QVERIFY(!portList()->currentItem());
        press(button("Refresh"));
    }
}

void TestViewerSimulatedBoard::mainWindowWorksWithTheBoard_data() {
    QTest::addColumn<bool>("throughTerminal");
    QTest::newRow("in-process") << false;
    QTest::newRow("pseudo-terminal program") << true;
}

void TestViewerSimulatedBoard::mainWindowWorksWithTheBoard() {
    QFETCH(bool, throughTerminal);
    STEP(selectBoard(throughTerminal));

    DebugLog log;
    StdoutCapture output;
    STEP(press(button("Connect")));
    STEP(waitForIdentification(log, 1));
    QCOMPARE(statusTexts(), QStringList({"Device connected", "Device: simulated_board",
                                         "Configuration: default"}));
    STEP(waitForCapabilityFlags());
    QCOMPARE(enabledInstruments(), instrumentCaptions());

    STEP(press(button("Next configuration")));
    STEP(waitForIdentification(log, 2));
    QCOMPARE(statusTexts().at(2), QString("Configuration: analog_only"));
    QTRY_COMPARE_WITH_TIMEOUT(enabledInstruments(), AnalogInstruments, ExchangeTimeout);
    STEP(press(button("Next configuration")));
    STEP(waitForIdentification(log, 3));
    QTRY_COMPARE_WITH_TIMEOUT(enabledInstruments(), TimerInstruments, ExchangeTimeout);
    // Round to the configuration that offers everything: the last one's buttons stay until its
    // flags arrive.
    STEP(press(button("Next configuration")));
    STEP(waitForIdentification(log, 4));
    QCOMPARE(statusTexts().at(2), QString("Configuration: default"));
    QTRY_COMPARE_WITH_TIMEOUT(enabledInstruments(), instrumentCaptions(), ExchangeTimeout);

    STEP(press(button("Enter bootloader")));
    QTRY_VERIFY_WITH_TIMEOUT(output.flushedText().contains("no bootloader"), ExchangeTimeout);

    STEP(press(button("Disconnect")));
    QCOMPARE(statusTexts().first(), QString("Device not connected"));
    const QByteArray printed = output.restore();
    QVERIFY2(printed.contains("Dummy data: "), printed);
    // The in-process board greets the viewer; the program's greeting was sent before the
    // viewer opened the terminal, and is thrown away as a real board's would be.
    QCOMPARE(printed.contains("simulated_board ready"), !throughTerminal);
}

void TestViewerSimulatedBoard::simulatedBoardConnectsWithoutAWarning() {
    STEP(selectBoard(false));
    STEP(press(button("Connect")));
    MessageBoxCatcher boxes;
    STEP(press(button("Oscilloscope")));
    QVERIFY(boxes.texts().isEmpty());
    STEP(press(button("Disconnect")));
    STEP(press(button("Oscilloscope")));
    QCOMPARE(boxes.texts(),
             QStringList("No device connected. You won't be able to receive any data."));
}

void TestViewerSimulatedBoard::everyConnectSwitchesOnAFreshBoard() {
    DebugLog log;
    STEP(selectBoard(false));
    STEP(press(button("Connect")));
    STEP(waitForIdentification(log, 1));
    STEP(press(button("Next configuration")));
    STEP(waitForIdentification(log, 2));
    QCOMPARE(statusTexts().at(2), QString("Configuration: analog_only"));
    QTRY_COMPARE_WITH_TIMEOUT(enabledInstruments(), AnalogInstruments, ExchangeTimeout);

    // Connecting again, without a disconnect, replaces the board by a new one.
    STEP(press(button("Connect")));
    STEP(waitForIdentification(log, 3));
    QCOMPARE(statusTexts().at(2), QString("Configuration: default"));
    STEP(waitForCapabilityFlags());
    QCOMPARE(enabledInstruments(), instrumentCaptions());
}

void TestViewerSimulatedBoard::quickSwitchesShowTheRightNames_data() {
    mainWindowWorksWithTheBoard_data();
}

// Pressed before the board has said who it is, each switch waits for the answers in progress:
// no answer is taken for another question, and every press moves one configuration on.
void TestViewerSimulatedBoard::quickSwitchesShowTheRightNames() {
    QFETCH(bool, throughTerminal);
    STEP(selectBoard(throughTerminal));
    DebugLog log;
    STEP(press(button("Connect")));
    STEP(press(button("Next configuration")));
    STEP(press(button("Next configuration")));

    STEP(waitForIdentification(log, 3));
    QTRY_COMPARE_WITH_TIMEOUT(enabledInstruments(), TimerInstruments, ExchangeTimeout);
    QCOMPARE(statusTexts(), QStringList({"Device connected", "Device: simulated_board",
                                         "Configuration: timers_only"}));
    QCOMPARE(log.count("Target name: simulated_board"), 3);
    QCOMPARE(log.count("Configuration name: analog_only"), 1);
    QCOMPARE(log.count("Configuration name: timers_only"), 1);

    // Once the board is identified a press is sent at once.
    STEP(press(button("Next configuration")));
    STEP(waitForIdentification(log, 4));
    QCOMPARE(statusTexts().at(2), QString("Configuration: default"));
}

// What a newcomer does first: the simulated board, "Connect", "Oscilloscope", "Start", with every
// control at its initial value. The bench's generator runs from power-up, so channel 1 carries
// a sine that crosses the trigger level, and every capture is triggered at the same place.
void TestViewerSimulatedBoard::firstStartDrawsATriggeredTrace() {
    STEP(selectBoard(false));
    STEP(press(button("Connect")));
    STEP(press(button("Oscilloscope")));
    auto* scope = WidgetFinder::topLevel<ScopeWidget>();
    QVERIFY(scope && scope->isVisible());
    QCPGraph* trace = scope->findChild<ExtendedPlot*>()->graph(0);

    QVector<int> crossings;
    QVector<int> traceSizes;
    connect(scope, &ScopeWidget::yieldAverageVoltage, this, [&] {
        const QVector<double> values = valuesOf(trace);
        traceSizes.append(values.size());
        crossings.append(risingCrossingNear(values, TriggerVolts, TriggerSample));
    });
    STEP(press(WidgetFinder::button(scope, "Start")));
    QTRY_VERIFY_WITH_TIMEOUT(crossings.size() >= 3, CapturesTimeout);

    QCOMPARE(runLightText(scope), QString("Running"));
    QCOMPARE(traceSizes, QVector<int>(traceSizes.size(), InitialSamples));
    for (int crossing : qAsConst(crossings))
        QVERIFY2(std::abs(crossing - TriggerSample) <= 1, qPrintable(QString::number(crossing)));
    // A sine over the whole range: sampled ten times a period, its peaks are missed by at most
    // 18 degrees.
    QVERIFY(labelVolts(scope, "Max:") > 3.2);
    QVERIFY(labelVolts(scope, "Min:") < 0.1);
    QVERIFY(std::abs(labelVolts(scope, "Average:") - 1.65) < 0.05);
}

QTEST_MAIN(TestViewerSimulatedBoard)
#include "tst_viewersimulatedboard.moc"
