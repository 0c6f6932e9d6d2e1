// A frequency response sweep on the path a user has: the standalone simulated board serves a
// pseudo-terminal at full USB speed, the main window connects through its serial port source (a
// real QSerialPort), switches the board to its configuration with the RC low-pass, and the
// "Frequency response" window, at the size the viewer gives it, sweeps 30 points from 100 Hz to
// 100 kHz with its default settle time.
//
// The floor beside it is the physics of the same sweep: for every point its settle time and
// the time its capture takes the board to sample, from the same plan the sweep follows. The
// sweep cannot be faster than that on any link. Reported, as the medians over the runs:
//   sweep_s       from "Start" to the sweep's end
//   floor_s       settle times plus capture durations
//   ratio         sweep_s ÷ floor_s
//   settle_s      the settle times alone
//   capture_s     the captures' durations alone
//   transfer_s    the captures' bytes over the link's megabyte a second
//   overhead_s    what is left: commands, replies, decoding, measuring and drawing
//   points        points measured

#include "Application.h"
#include "BenchBoardProgram.h"
#include "BenchmarkMain.h"
#include "FrequencyControl.h"
#include "FrequencyResponseWidget.h"
#include "FrequencySweep.h"
#include "Median.h"
#include "SerialPortSource.h"
#include "SliderControl.h"
#include "SweepPlan.h"
#include "ViewerSteps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using ViewerSteps::childWithText;
using ViewerSteps::press;
using ViewerSteps::typeValue;
using ViewerSteps::waitUntil;

constexpr int IdentifyTimeoutMs = 10000;
// The goal is 15 s; a sweep four times as long has stalled.
constexpr int SweepTimeoutMs = 60000;
constexpr int Runs = 3;
constexpr double StartHertz = 100.0;
constexpr double StopHertz = 100000.0;
constexpr int TotalPoints = 30;
const char CircuitConfiguration[] = "Configuration: analog_only";
const char DefaultImpedance[] = "Maximum input impedance: 47 kOhms";
const char CircuitImpedance[] = "Maximum input impedance: 100 kOhms";
constexpr double LinkBytesPerSecond = 1000000.0;
// Each sample of each channel travels as a 16-bit code.
constexpr int BytesPerSample = 2;
constexpr int Channels = 2;

struct RunFigures {
    double sweepSeconds = 0.0;
    int points = 0;
};

bool sweepOnce(RunFigures* figures, std::string* failure) {
    BenchBoardProgram board;
    if (!board.start({QStringLiteral("--link-speed"), QStringLiteral("full")}, failure))
        return false;
    Application window;
    const QString path = board.path;
    window.addPortSource(std::make_unique<SerialPortSource>([path] { return QStringList{path}; }));
    window.show();
    auto* list = window.findChild<QListWidget*>();
    const auto entries = list->findItems(path, Qt::MatchExactly);
    if (entries.isEmpty()) {
        *failure = "the board's terminal is not listed";
        return false;
    }
    list->setCurrentItem(entries.first());
    press(childWithText<QPushButton>(&window, "Connect"));
    auto* opener = childWithText<QPushButton>(&window, "Frequency response");
    press(opener);
    auto* response = ViewerSteps::windowTitled<FrequencyResponseWidget>("Frequency response");
    if (response == nullptr) {
        *failure = "no frequency response window";
        return false;
    }
    // The sweep starts on a board that has told who it is and switched to the configuration
    // with the circuit, as a user's does. The board's answers carry no tag: a switch before it
    // has answered every question would have its answers taken for the wrong ones. The
    // oscilloscope's input impedance follows the last answer.
    const auto shows = [](const QWidget* shown, const char* text) {
        return waitUntil(
            [&] {
                const auto labels = shown->findChildren<QLabel*>();
                return std::any_of(labels.begin(), labels.end(), [text](const QLabel* label) {
                    return label->text() == QLatin1String(text);
                });
            },
            IdentifyTimeoutMs);
    };
    auto* scope = ViewerSteps::windowTitled<QWidget>("Oscilloscope");
    if (!scope || !shows(scope, DefaultImpedance)) {
        *failure = "the board did not tell who it is";
        return false;
    }
    press(childWithText<QPushButton>(&window, "Next configuration"));
    if (!shows(&window, CircuitConfiguration) || !shows(scope, CircuitImpedance)) {
        *failure = "the board did not switch to its circuit";
        return false;
    }
    typeValue(response->findChild<FrequencyControl*>("startControl"), QString::number(StartHertz));
    typeValue(response->findChild<FrequencyControl*>("stopControl"), QString::number(StopHertz));
    typeValue(response->findChild<SliderControl*>("totalPointsControl"),
              QString::number(TotalPoints));

    FrequencySweep* sweep = response->sweep();
    bool finished = false;
    FrequencySweep::Outcome outcome = FrequencySweep::Stopped;
    QObject::connect(sweep, &FrequencySweep::finished, [&](FrequencySweep::Outcome ending) {
        finished = true;
        outcome = ending;
    });
    QElapsedTimer clock;
    clock.start();
    press(childWithText<QPushButton>(response, "Start"));
    const bool done = waitUntil([&] { return finished; }, SweepTimeoutMs);
    figures->sweepSeconds = clock.nsecsElapsed() * 1e-9;
    figures->points = response->points().size();
    board.stop();
    if (!done || outcome != FrequencySweep::Completed) {
        *failure = "the sweep did not complete";
        return false;
    }
    return true;
}

void BM_FrequencyResponse(benchmark::State& state) {
    SweepSettings settings;
    settings.startHertz = StartHertz;
    settings.stopHertz = StopHertz;
    settings.totalPoints = TotalPoints;
    // The window's default settle time.
    settings.settleSeconds = 0.01;
    const SweepPlan plan(settings);
    double settle = 0.0;
    double capture = 0.0;
    double transfer = 0.0;
    for (const SweepPoint& point : plan.points()) {
        settle += point.settleSeconds;
        capture += point.captureSeconds;
        transfer += double(point.bufferSize) * Channels * BytesPerSample / LinkBytesPerSecond;
    }
    for (auto _ : state) {
        std::vector<double> sweeps;
        int points = 0;
        for (int run = 0; run < Runs; ++run) {
            RunFigures figures;
            std::string failure;
            if (!sweepOnce(&figures, &failure)) {
                state.SkipWithError(failure.c_str());
                return;
            }
            sweeps.push_back(figures.sweepSeconds);
            points = figures.points;
        }
        const double sweep = median(sweeps);
        state.SetIterationTime(sweep);
        state.counters["sweep_s"] = sweep;
        state.counters["floor_s"] = settle + capture;
        state.counters["ratio"] = sweep / (settle + capture);
        state.counters["settle_s"] = settle;
        state.counters["capture_s"] = capture;
        state.counters["transfer_s"] = transfer;
        state.counters["overhead_s"] = sweep - settle - capture - transfer;
        state.counters["points"] = points;
    }
}

} // namespace

// The goal: the sweep within 15 s.
BENCHMARK(BM_FrequencyResponse)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    ViewerSteps::isolateSettings(settings);
    return runChosenBenchmarks(argc, argv);
}
