// The wrong device, or a board gone mad: thirty seconds of random bytes at the link's full rate
// from a pseudo-terminal, with every instrument window open. The viewer must keep its event loop
// turning and its memory flat, and after "Disconnect" and "Connect" to a good board everything
// must work again.

#include "Application.h"
#include "BoardProgram.h"
#include "ButtonHit.h"
#include "ControlEntry.h"
#include "DebugLog.h"
#include "FrequencyControl.h"
#include "PWMInputWidget.h"
#include "PWMWidget.h"
#include "PortSelection.h"
#include "PseudoTerminal.h"
#include "PulseCounterWidget.h"
#include "ResidentMemory.h"
#include "SanitizerBuild.h"
#include "ScopeWidget.h"
#include "StatusPanel.h"
#include "StdoutCapture.h"
#include "TestStep.h"
#include "VoltmeterWidget.h"
#include "WidgetFinder.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int GarbageSeconds = 30;
// The board's USB full-speed link carries about a megabyte a second.
constexpr qint64 LinkBytesPerSecond = 1000000;
constexpr int GarbageChunk = 4096;
constexpr quint32 GarbageSeed = 0x6761726Bu;
// How often the timer asks to run, and the longest the event loop may stay away: measured in
// the processor time of the viewer's thread, so that other programs on a busy machine, which
// take the processor away from the whole process, do not count.
constexpr int TickMs = 10;
// The normal build stays away about a tenth of the bound. Under AddressSanitizer every memory
// access is checked and drawing runs many times slower (about 300 ms for the longest stay), so
// the bound there only catches a loop that stalls outright.
constexpr double LongestAwayMs = SanitizerBuild::AddressSanitizer ? 1000.0 : 100.0;
// Memory is compared from this point on: the first garbage fills the buffers that later garbage
// reuses (the largest transfer, capture, plot and spectrum).
constexpr int WarmUpSeconds = 5;
constexpr qint64 MemoryGrowthBound = 16 * 1024 * 1024;
constexpr int BoardTimeoutMs = 20000;
constexpr float PwmHertz = 1000.0f;

const QStringList InstrumentButtons = {"Oscilloscope", "Generator",  "PWM output",
                                       "PWM input",    "Volt meter", "Pulse counter"};

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Writes seeded random bytes into the terminal from a thread of its own, no faster than the link
// and no faster than the viewer takes them, until stopped.
class GarbageSource {
public:
    explicit GarbageSource(int masterDescriptor)
        : master(masterDescriptor), writer([this] { run(); }) {}
    ~GarbageSource() { stop(); }
    GarbageSource(const GarbageSource&) = delete;
    GarbageSource& operator=(const GarbageSource&) = delete;

    void stop() {
        stopping = true;
        if (writer.joinable())
            writer.join();
    }
    qint64 bytesWritten() const { return written; }

private:
    void run() {
        QRandomGenerator random(GarbageSeed);
        QByteArray chunk(GarbageChunk, Qt::Uninitialized);
        QElapsedTimer clock;
        clock.start();
        while (!stopping) {
            const qint64 allowed = clock.elapsed() * LinkBytesPerSecond / 1000;
            pollfd request{master, POLLOUT, 0};
            if (written >= allowed || poll(&request, 1, TickMs) <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            random.fillRange(reinterpret_cast<quint32*>(chunk.data()),
                             GarbageChunk / int(sizeof(quint32)));
            const ssize_t count = ::write(master, chunk.constData(), size_t(chunk.size()));
            if (count > 0)
                written += count;
        }
    }

    int master;
    std::atomic<bool> stopping{false};
    std::atomic<qint64> written{0};
    std::thread writer;
};

void press(const QWidget* window, const QString& caption) {
    QVERIFY2(WidgetFinder::press(window, caption), qPrintable(caption));
}

} // namespace

class TestGarbagePeer : public QObject {
    Q_OBJECT

private slots:
    void viewerSurvivesGarbageAndRecovers();

private:
    QString labelStartingWith(const QWidget* parent, const QString& prefix) const;
    void openEveryInstrument();
    void feedGarbage(PseudoTerminal& terminal);
    void workWithGoodBoard();

    std::unique_ptr<Application> window;
};

QString TestGarbagePeer::labelStartingWith(const QWidget* parent, const QString& prefix) const {
    for (const QLabel* label : parent->findChildren<QLabel*>()) {
        if (label->text().startsWith(prefix))
            return label->text();
    }
    return QString();
}

void TestGarbagePeer::openEveryInstrument() {
    for (const QString& caption : InstrumentButtons) {
        STEP(press(window.get(), caption));
    }
    QTRY_VERIFY(WidgetFinder::topLevel<ScopeWidget>()->isVisible());
}

void TestGarbagePeer::feedGarbage(PseudoTerminal& terminal) {
    double longestAwayMs = 0.0;
    double lastTickCpu = threadCpuMs();
    QElapsedTimer wall;
    qint64 longestWallMs = 0;
    qint64 lastTickWall = 0;
    QTimer ticker;
    ticker.setInterval(TickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double cpu = threadCpuMs();
        longestAwayMs = qMax(longestAwayMs, cpu - lastTickCpu);
        lastTickCpu = cpu;
        longestWallMs = qMax(longestWallMs, wall.elapsed() - lastTickWall);
        lastTickWall = wall.elapsed();
    });

    qint64 warmMemory = 0;
    QTimer warmedUp;
    warmedUp.setSingleShot(true);
    QObject::connect(&warmedUp, &QTimer::timeout, [&] { warmMemory = ResidentMemory::bytes(); });

    QEventLoop running;
    QTimer::singleShot(GarbageSeconds * 1000, &running, &QEventLoop::quit);
    GarbageSource garbage(terminal.masterDescriptor());
    {
        // The viewer prints what arrives outside frames as the device's text: megabytes of
        // garbage that would bury the test's own output.
        StdoutCapture deviceText;
        wall.start();
        ticker.start();
        warmedUp.start(WarmUpSeconds * 1000);
        running.exec();
        garbage.stop();
        ticker.stop();
    }

    const qint64 growth = ResidentMemory::bytes() - warmMemory;
    qInfo("%lld bytes of garbage; the event loop stayed away at most %.1f ms of processor time "
          "(%lld ms of wall time); resident memory grew by %lld KiB",
          garbage.bytesWritten(), longestAwayMs, longestWallMs, growth / 1024);
    QVERIFY2(longestAwayMs <= LongestAwayMs, qPrintable(QString::number(longestAwayMs)));
    if (ResidentMemory::tellsLeaks())
        QVERIFY2(growth < MemoryGrowthBound, qPrintable(QString::number(growth)));
}

// Identification, the instrument buttons, captures, a voltmeter reading, and the PWM output
// measured by the PWM input and the pulse counter: what garbage may have disturbed, each set
// right by the good board.
void TestGarbagePeer::workWithGoodBoard() {
    BoardProgram board;
    STEP(board.start());
    selectSerialPort(*window, board.portPath());
    STEP(press(window.get(), "Connect"));
    QTRY_VERIFY_WITH_TIMEOUT(statusPanelTexts(window.get()).contains("Device: simulated_board"),
                             BoardTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(statusPanelTexts(window.get()).contains("Configuration: default"),
                             BoardTimeoutMs);
    for (const QString& caption : InstrumentButtons)
        QTRY_VERIFY_WITH_TIMEOUT(WidgetFinder::button(window.get(), caption)->isEnabled(),
                                 BoardTimeoutMs);

    auto* scope = WidgetFinder::topLevel<ScopeWidget>();
    QCheckBox* autoTrigger = WidgetFinder::checkBox(scope, "Auto trigger");
    if (!autoTrigger->isChecked())
        clickButton(autoTrigger);
    QSignalSpy captures(scope, &ScopeWidget::yieldAverageVoltage);
    STEP(press(scope, "Start"));
    QTRY_VERIFY_WITH_TIMEOUT(captures.size() >= 2, BoardTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(labelStartingWith(scope, "Samples:"), QString("Samples: 1024"),
                              BoardTimeoutMs);

    auto* voltmeter = WidgetFinder::topLevel<VoltmeterWidget>();
    STEP(press(voltmeter, "Start"));
    QTRY_COMPARE_WITH_TIMEOUT(labelStartingWith(voltmeter, "Vdda:"), QString("Vdda:   3.300 V"),
                              BoardTimeoutMs);

    // Garbage replies may have left any real frequency under the PWM output's control, which
    // the connection sent on; the user sets one.
    auto* pwm = WidgetFinder::topLevel<PWMWidget>();
    QVERIFY(typeValue(pwm->findChild<FrequencyControl*>(), QString::number(PwmHertz)));
    QTRY_COMPARE_WITH_TIMEOUT(labelStartingWith(pwm, "Real value:"),
                              QString("Real value: 1.000000 k"), BoardTimeoutMs);
    auto* pwmInput = WidgetFinder::topLevel<PWMInputWidget>();
    auto* counter = WidgetFinder::topLevel<PulseCounterWidget>();
    QSignalSpy measured(pwmInput, &PWMInputWidget::yieldFrequency);
    QSignalSpy counted(counter, &PulseCounterWidget::yieldFrequency);
    STEP(press(pwm, "Start"));
    STEP(press(pwmInput, "Start"));
    STEP(press(counter, "Start"));
    QTRY_VERIFY_WITH_TIMEOUT(!measured.isEmpty() && measured.last().at(0).toFloat() == PwmHertz,
                             BoardTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!counted.isEmpty() && counted.last().at(0).toFloat() == PwmHertz,
                             BoardTimeoutMs);
}

void TestGarbagePeer::viewerSurvivesGarbageAndRecovers() {
    // What the garbage makes the viewer log (names, voltages) stays out of the test's output.
    DebugLog log;
    window = std::make_unique<Application>();
    window->show();
    PseudoTerminal terminal;
    QVERIFY(terminal.isOpen());
    selectSerialPort(*window, terminal.portName());
    STEP(press(window.get(), "Connect"));
    STEP(openEveryInstrument());

    STEP(feedGarbage(terminal));

    STEP(press(window.get(), "Disconnect"));
    QVERIFY(statusPanelTexts(window.get()).contains("Device not connected"));
    STEP(workWithGoodBoard());
    window.reset();
}

QTEST_MAIN(TestGarbagePeer)
#include "tst_garbagepeer.moc"
