// The whole viewer keeping up with the simulated board. The real main window, offscreen, reads
// the in-process board at a chosen link speed; the oscilloscope runs four channels × 4096
// samples at its fastest rate for a fixed number of captures, alone or with its spectrum (65536
// points) and its recorder shown. Reported per run:
//   captures_per_s    captures that the oscilloscope processed, per second of wall time
//   viewer_us         the viewer's CPU time per capture: the process's CPU time without the
//                     board's own, which is timed where the viewer calls into the board, and
//                     without the reads of the clock that time it
//   viewer_core       the viewer's share of one core
//   timing_us         the clock reads' cost per capture taken out of viewer_us
//   board_core        the simulated board's share of one core (it runs in the same process)
//   scope_redraws_per_s, spectrum_redraws_per_s, recorder_redraws_per_s
//   waiting_kB_mean, waiting_kB_max
//                     bytes that had crossed the link and waited in the board when the viewer
//                     began to read them: a backlog shows as a growing or large figure
//   lost              captures that the board dropped because its transmit buffer was full

#include "Application.h"
#include "BenchmarkMain.h"
#include "ExtendedPlot.h"
#include "LinkSpeed.h"
#include "PortSource.h"
#include "RecordWidget.h"
#include "ScopeWidget.h"
#include "SimulatedBoard.h"
#include "SimulatedBoardDevice.h"
#include "SpectralAnalysisWidget.h"
#include "ViewerSteps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <limits>
#include <memory>

namespace {

using ViewerSteps::childWithText;
using ViewerSteps::press;
using ViewerSteps::waitUntil;

const QString BoardEntry = QStringLiteral("Measured simulated board");
constexpr int SetupTimeoutMs = 30000;
// Captures let through before measuring, so that every window has drawn and sized itself.
constexpr int WarmUpCaptures = 20;
constexpr double MicrosecondsPerSecond = 1e6;
constexpr double BytesPerKilobyte = 1000.0;

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double threadSeconds() {
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// A thread's CPU clock is read through a system call that costs microseconds in a virtual
// machine. Each timed call into the board reads it twice; what lies between the two readings is
// the board's, and about one reading's cost falls outside them, onto the viewer's account unless
// it is taken out. Measured here as the mean time between back-to-back readings.
double clockReadSeconds() {
    constexpr int Readings = 20000;
    const double first = threadSeconds();
    double last = first;
    for (int i = 1; i < Readings; ++i)
        last = threadSeconds();
    return (last - first) / (Readings - 1);
}

// The in-process board. The board computes its samples and runs its link when it is asked what
// it has or is read from; those calls are timed, so that its work can be told from the viewer's.
class MeasuredBoard : public SimulatedBoardDevice {
public:
    explicit MeasuredBoard(LinkSpeed linkSpeed) : SimulatedBoardDevice(linkSpeed) {}

    qint64 bytesAvailable() const override {
        const double start = threadSeconds();
        const qint64 available = SimulatedBoardDevice::bytesAvailable();
        boardTime += threadSeconds() - start;
        ++timedCalls;
        return available;
    }
    double boardSeconds() const { return boardTime; }
    quint64 boardCalls() const { return timedCalls; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const double start = threadSeconds();
        const qint64 count = SimulatedBoardDevice::readData(data, maxSize);
        boardTime += threadSeconds() - start;
        ++timedCalls;
        return count;
    }
    qint64 writeData(const char* data, qint64 maxSize) override {
        const double start = threadSeconds();
        const qint64 count = SimulatedBoardDevice::writeData(data, maxSize);
        boardTime += threadSeconds() - start;
        ++timedCalls;
        return count;
    }

private:
    mutable double boardTime = 0.0;
    mutable quint64 timedCalls = 0;
};

// Offers the measured board in the main window's port list and notes, each time the board
// announces bytes, how many were waiting before the viewer read any.
class MeasuredBoardSource : public PortSource {
public:
    explicit MeasuredBoardSource(LinkSpeed linkSpeed) : speed(linkSpeed) {}

    QStringList portNames() const override { return {BoardEntry}; }
    PortOpening open(const QString&) override {
        PortOpening opening;
        auto device = std::make_unique<MeasuredBoard>(speed);
        if (!device->open(QIODevice::ReadWrite)) {
            opening.errorString = device->errorString();
            return opening;
        }
        board = device.get();
        // Connected before the main window's own reader, so it runs first.
        connect(board, &QIODevice::readyRead, this, [this] {
            const qint64 waiting = board->bytesAvailable();
            waitingSum += double(waiting);
            waitingMost = qMax(waitingMost, waiting);
            ++reads;
        });
        opening.device = std::move(device);
        return opening;
    }

    void restartCounts() {
        waitingSum = 0.0;
        waitingMost = 0;
        reads = 0;
    }

    MeasuredBoard* board = nullptr;
    double waitingSum = 0.0;
    qint64 waitingMost = 0;
    qint64 reads = 0;

private:
    LinkSpeed speed;
};

struct Scenario {
    LinkSpeed speed;
    bool companions;
    int captures;
};

class Pipeline {
public:
    Pipeline(const Scenario& chosen, double clockReading)
        : scenario(chosen), clockRead(clockReading) {
        auto measured = std::make_unique<MeasuredBoardSource>(scenario.speed);
        source = measured.get();
        window.addPortSource(std::move(measured));
        window.show();
    }

    // Connects, opens the oscilloscope at four channels × 4096 samples at the fastest rate, shows
    // the companions if asked and starts; false with the reason when a step does not happen.
    bool start(std::string* failure) {
        auto* ports = window.findChild<QListWidget*>();
        const auto entries = ports->findItems(BoardEntry, Qt::MatchExactly);
        if (entries.isEmpty())
            return fail(failure, "the board is not listed");
        ports->setCurrentItem(entries.first());
        press(childWithText<QPushButton>(&window, "Connect"));
        QPushButton* open = childWithText<QPushButton>(&window, "Oscilloscope");
        if (!waitUntil([open] { return open->isEnabled(); }, SetupTimeoutMs))
            return fail(failure, "the board was not identified");
        if (!ViewerSteps::setUpScope(window, scenario.companions, &session, failure))
            return false;
        scope = session.window;
        plot = session.plot;
        spectrum = session.spectrum;
        recorder = session.recorder;
        QObject::connect(scope, &ScopeWidget::yieldAverageVoltage, [this] { ++captures; });
        press(childWithText<QPushButton>(scope, "Start"));
        if (!waitUntil([this] { return captures >= WarmUpCaptures; }, SetupTimeoutMs))
            return fail(failure, "no captures arrive");
        return true;
    }

    // Runs the scenario's number of captures and reports what it took.
    void measure(benchmark::State& state) {
        countRedraws(plot, &scopeRedraws);
        if (scenario.companions) {
            countRedraws(spectrum->findChild<ExtendedPlot*>(), &spectrumRedraws);
            countRedraws(recorder->findChild<ExtendedPlot*>(), &recorderRedraws);
        }
        const SimulatedBoard& board = source->board->simulatedBoard();
        const quint64 lostBefore = board.lostCaptures();
        const int capturesBefore = captures;
        const double boardBefore = source->board->boardSeconds();
        const quint64 callsBefore = source->board->boardCalls();
        source->restartCounts();
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = ViewerSteps::processSeconds();

        waitUntil([&] { return captures - capturesBefore >= scenario.captures; },
                  std::numeric_limits<int>::max());

        const double cpu = ViewerSteps::processSeconds() - cpuBefore;
        const double seconds = wall.nsecsElapsed() * 1e-9;
        state.SetIterationTime(seconds);
        const double boardCpu = source->board->boardSeconds() - boardBefore;
        const double timing = double(source->board->boardCalls() - callsBefore) * clockRead;
        const double viewerCpu = cpu - boardCpu - timing;
        const int processed = captures - capturesBefore;
        state.counters["captures_per_s"] = processed / seconds;
        state.counters["viewer_us"] = viewerCpu / processed * MicrosecondsPerSecond;
        state.counters["viewer_core"] = viewerCpu / seconds;
        state.counters["timing_us"] = timing / processed * MicrosecondsPerSecond;
        state.counters["board_core"] = boardCpu / seconds;
        state.counters["scope_redraws_per_s"] = scopeRedraws / seconds;
        state.counters["spectrum_redraws_per_s"] = spectrumRedraws / seconds;
        state.counters["recorder_redraws_per_s"] = recorderRedraws / seconds;
        state.counters["waiting_kB_mean"] =
            source->reads > 0 ? source->waitingSum / source->reads / BytesPerKilobyte : 0.0;
        state.counters["waiting_kB_max"] = source->waitingMost / BytesPerKilobyte;
        state.counters["lost"] = double(board.lostCaptures() - lostBefore);
        press(childWithText<QPushButton>(scope, "Stop"));
    }

private:
    static bool fail(std::string* failure, const char* reason) {
        *failure = reason;
        return false;
    }

    static void countRedraws(ExtendedPlot* drawn, int* count) {
        QObject::connect(drawn, &QCustomPlot::afterReplot, [count] { ++*count; });
    }

    Scenario scenario;
    double clockRead;
    Application window;
    ViewerSteps::Scope session;
    MeasuredBoardSource* source = nullptr;
    ScopeWidget* scope = nullptr;
    ExtendedPlot* plot = nullptr;
    SpectralAnalysisWidget* spectrum = nullptr;
    RecordWidget* recorder = nullptr;
    int captures = 0;
    int scopeRedraws = 0;
    int spectrumRedraws = 0;
    int recorderRedraws = 0;
};

void BM_Pipeline(benchmark::State& state, Scenario scenario) {
    // Measured before the board runs, as the readings stall the thread for a while.
    const double clockRead = clockReadSeconds();
    for (auto _ : state) {
        Pipeline pipeline(scenario, clockRead);
        std::string failure;
        if (!pipeline.start(&failure)) {
            state.SkipWithError(failure.c_str());
            return;
        }
        pipeline.measure(state);
    }
}

} // namespace

// The goals: at high speed with the spectrum and the recorder shown, every capture processed
// without a backlog on under half a core; at full speed, the oscilloscope alone on under 3 %.
BENCHMARK_CAPTURE(BM_Pipeline, high_speed_scope_spectrum_recorder,
                  Scenario{LinkSpeed::High, true, 3000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pipeline, full_speed_scope_alone, Scenario{LinkSpeed::Full, false, 300})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pipeline, unpaced_scope_spectrum_recorder,
                  Scenario{LinkSpeed::Unpaced, true, 3000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    ViewerSteps::isolateSettings(settings);
    return runChosenBenchmarks(argc, argv);
}
