/*
 * Checks that run controls turn start and stop into the right command frames and keep the light in
 * step. Each test builds a RunBench, drives the controls directly and compares the bytes the bench
 * collected with a frame built by commandFrame, or reads the light's text from the window. The
 * controls write through the bench's protocol, so a frame can be compared straight after the call.
 * The kind decides what a start shows: Waiting for an input, Running for an output.
 */
#include "ProtocolBench.h"
#include "ProtocolCodes.h"
#include "RunControls.h"
#include "RunLight.h"
#include "WireFrames.h"

#include <QPushButton>
#include <QtTest>

using WireFrames::commandFrame;

// QTest columns and QFETCH carry values through the meta-type system, so the enum has to be
// declared to it, at global scope and before its first use as a column type.
Q_DECLARE_METATYPE(RunControls::Kind)

namespace {

constexpr int LightTimeout = 1000;

// The window the controls are built into, placed as an instrument window places them.
struct RunBench {
    RunBench(int functionId, unsigned char runCode, RunControls::Kind kind)
        : controls(
              new RunControls(&bench.protocol, functionId, runCode, kind, LightTimeout, &window)) {}

    // The order of these members matters: the initializer of controls takes the addresses of
    // bench.protocol and window, and on destruction the window goes before the protocol.
    ProtocolBench bench;
    QWidget window;
    RunControls* controls;
};

} // namespace

class TestRunControls : public QObject {
    Q_OBJECT
private slots:
    void startAndStopSendTheRunCommand_data();
    void startAndStopSendTheRunCommand();
    void aReconnectionPutsTheLightOut_data();
    void aReconnectionPutsTheLightOut();
    void theWidgetsBelongToTheWindow();
};

void TestRunControls::startAndStopSendTheRunCommand_data() {
    QTest::addColumn<int>("functionId");
    QTest::addColumn<RunControls::Kind>("kind");
    QTest::addColumn<quint32>("runValue");
    QTest::addColumn<QString>("startedLight");

    QTest::newRow("oscilloscope") << int(FunctionId::Scope) << RunControls::Input
                                  << Command::RunValue::Start << "Waiting";
    // A single run sends another run value but lights up just as a continuous one does.
    QTest::newRow("oscilloscope, single")
        << int(FunctionId::Scope) << RunControls::Input << Command::RunValue::Single << "Waiting";
    QTest::newRow("PWM input") << int(FunctionId::PWMInput) << RunControls::Input
                               << Command::RunValue::Start << "Waiting";
    QTest::newRow("PWM output") << int(FunctionId::PWM) << RunControls::Output
                                << Command::RunValue::Start << "Running";
    QTest::newRow("generator") << int(FunctionId::Generator) << RunControls::Output
                               << Command::RunValue::Start << "Running";
}

void TestRunControls::startAndStopSendTheRunCommand() {
    QFETCH(int, functionId);
    QFETCH(RunControls::Kind, kind);
    QFETCH(quint32, runValue);
    QFETCH(QString, startedLight);

    // PWM and generator rows get the Scope run code too. The expected frames below use the same
    // code, so this shows that the controls send whatever code they were given.
    RunBench run(functionId, Command::Scope::Run, kind);
    QCOMPARE(runLightText(&run.window), QString("Stopped"));
    run.controls->start(runValue);
    QCOMPARE(run.bench.written(), commandFrame(Command::Scope::Run, functionId, runValue));
    QCOMPARE(runLightText(&run.window), startedLight);
    // Without this the stop frame would be compared with the start and stop frames together.
    run.bench.clearWritten();
    run.controls->stop();
    QCOMPARE(run.bench.written(),
             commandFrame(Command::Scope::Run, functionId, Command::RunValue::Stop));
    QCOMPARE(runLightText(&run.window), QString("Stopped"));
}

void TestRunControls::aReconnectionPutsTheLightOut_data() {
    QTest::addColumn<RunControls::Kind>("kind");
    QTest::newRow("input") << RunControls::Input;
    QTest::newRow("output") << RunControls::Output;
}

// The board that went or started afresh runs nothing, and the controls send nothing for it.
void TestRunControls::aReconnectionPutsTheLightOut() {
    QFETCH(RunControls::Kind, kind);
    RunBench run(FunctionId::PWM, Command::PWM::Run, kind);
    run.controls->start(Command::RunValue::Start);
    // After a start an input is still Waiting; the ping brings it to Running, so both kinds reach
    // the reconnection from the same state.
    run.controls->light()->ping();
    QCOMPARE(runLightText(&run.window), QString("Running"));
    run.bench.reconnect();
    QCOMPARE(runLightText(&run.window), QString("Stopped"));
}

// Buttons, light and notice are the window's children before any layout takes them, so that
// none of them ever shows as a window of its own.
void TestRunControls::theWidgetsBelongToTheWindow() {
    RunBench run(FunctionId::Voltmeter, Command::Voltmeter::Run, RunControls::Input);
    const QList<QWidget*> widgets{run.controls->startButton(), run.controls->stopButton(),
                                  run.controls->light(), run.controls->offerNotice()};
    for (QWidget* widget : widgets)
        QCOMPARE(widget->parentWidget(), &run.window);
    QCOMPARE(run.controls->startButton()->text(), QString("Start"));
    QCOMPARE(run.controls->stopButton()->text(), QString("Stop"));
}

QTEST_MAIN(TestRunControls)
#include "tst_runcontrols.moc"
