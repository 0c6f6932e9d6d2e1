// The viewer against a board that goes away in the middle of its capture stream, a hundred
// times: the user presses "Disconnect", the board's power is cut (its program killed) or the
// board hangs up the line (its program ends and closes the terminal). Each time a fresh board
// takes its place on a new pseudo-terminal and the viewer connects to it through the real serial
// port: it must identify the board every time, and its memory must not grow from cycle to cycle.

#include "Application.h"
#include "BoardProgram.h"
#include "ButtonHit.h"
#include "ControlEntry.h"
#include "DebugLog.h"
#include "FrequencyControl.h"
#include "GeneratorWidget.h"
#include "PortSelection.h"
#include "ResidentMemory.h"
#include "ScopeWidget.h"
#include "StatusPanel.h"
#include "TestStep.h"
#include "WidgetFinder.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr int Cycles = 100;
constexpr int BoardTimeoutMs = 20000;
// Captures follow each other on the link by then, so the cut falls inside one.
constexpr int CapturesBeforeCut = 3;
// The first cycles fill the caches and buffers that every later cycle reuses.
constexpr int WarmUpCycles = 10;
// One leaked capture buffer or serial port per cycle would exceed this over 90 cycles; the
// allocator's own variation stays far below it.
constexpr qint64 MemoryGrowthBound = 16 * 1024 * 1024;
// The board's generator runs from power-up and drives channel 1; a sine of this frequency crosses
// the trigger level far more often than the board can send captures, so the link carries
// captures back to back.
const QString GeneratorHertz = QStringLiteral("5000");
const QString SampleHertz = QStringLiteral("1000000");
const QString BoardName = QStringLiteral("Device: simulated_board");
const QString Disconnected = QStringLiteral("Device not connected");

enum class Cut { Disconnect, PowerLoss, HangUp };

const char* nameOf(Cut cut) {
    switch (cut) {
    case Cut::Disconnect:
        return "disconnect";
    case Cut::PowerLoss:
        return "power loss";
    case Cut::HangUp:
        break;
    }
    return "hang-up";
}

void press(const QWidget* window, const QString& caption) {
    QVERIFY2(WidgetFinder::press(window, caption), qPrintable(caption));
}

} // namespace

class TestReconnectStress : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyReconnectionIdentifiesTheBoard();

private:
    void connectToFreshBoard(const DebugLog& log, int identifications);
    void startCapturesAtFullRate();
    void cutMidFrame(Cut cut);

    std::unique_ptr<Application> window;
    std::unique_ptr<BoardProgram> board;
    ScopeWidget* scope = nullptr;
    GeneratorWidget* generator = nullptr;
};

void TestReconnectStress::init() {
    window = std::make_unique<Application>();
    window->show();
    scope = WidgetFinder::topLevel<ScopeWidget>();
    generator = WidgetFinder::topLevel<GeneratorWidget>();
    QVERIFY(scope && generator);
}

void TestReconnectStress::cleanup() {
    window.reset();
    board.reset();
}

void TestReconnectStress::connectToFreshBoard(const DebugLog& log, int identifications) {
    board = std::make_unique<BoardProgram>();
    STEP(board->start());
    selectSerialPort(*window, board->portPath());
    STEP(press(window.get(), "Connect"));
    QTRY_VERIFY_WITH_TIMEOUT(statusPanelTexts(window.get()).contains(BoardName), BoardTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(log.count("Configuration name: "), identifications, BoardTimeoutMs);
}

void TestReconnectStress::startCapturesAtFullRate() {
    QSignalSpy captures(scope, &ScopeWidget::yieldAverageVoltage);
    STEP(press(scope, "Start"));
    QTRY_VERIFY_WITH_TIMEOUT(captures.size() >= CapturesBeforeCut, BoardTimeoutMs);
}

void TestReconnectStress::cutMidFrame(Cut cut) {
    switch (cut) {
    case Cut::Disconnect:
        STEP(press(window.get(), "Disconnect"));
        board.reset();
        break;
    case Cut::PowerLoss:
        board->kill();
        break;
    case Cut::HangUp:
        board->stop();
        break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(statusPanelTexts(window.get()).contains(Disconnected), BoardTimeoutMs);
}

void TestReconnectStress::everyReconnectionIdentifiesTheBoard() {
    DebugLog log;
    scope->show();
    QVERIFY(typeValue(scope->findChild<FrequencyControl*>("sampleRateControl"), SampleHertz));
    QVERIFY(typeValue(generator->findChild<FrequencyControl*>(), GeneratorHertz));
    // Start sends the trigger mode; captures then come without waiting for a trigger.
    clickButton(WidgetFinder::checkBox(scope, "Auto trigger"));
    qint64 warmMemory = 0;
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        const Cut cut = Cut(cycle % 3);
        connectToFreshBoard(log, cycle + 1);
        if (!QTest::currentTestFailed())
            startCapturesAtFullRate();
        if (!QTest::currentTestFailed())
            cutMidFrame(cut);
        if (QTest::currentTestFailed()) {
            qWarning("cycle %d (%s) failed", cycle, nameOf(cut));
            return;
        }
        if (cycle == WarmUpCycles - 1)
            warmMemory = ResidentMemory::bytes();
    }
    const qint64 growth = ResidentMemory::bytes() - warmMemory;
    qInfo("resident memory grew by %lld KiB over %d cycles", growth / 1024, Cycles - WarmUpCycles);
    if (ResidentMemory::tellsLeaks())
        QVERIFY2(growth < MemoryGrowthBound, qPrintable(QString::number(growth)));
}

QTEST_MAIN(TestReconnectStress)
#include "tst_reconnectstress.moc"
