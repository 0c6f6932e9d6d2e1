// The oscilloscope's Auto on the path a user has: the standalone simulated board serves a
// pseudo-terminal, the main window connects through its serial port source (a real QSerialPort),
// the signal is set in the generator's or the PWM output's window, and "Auto" is pressed in the
// oscilloscope, every window at the size the viewer gives it.
//
// In the same invocation, after each Auto, the floor does the least a user could do with the
// settings Auto found: "Stop", then "Start", until the first capture is shown; the time the board
// takes for one capture at those settings is the bound below any procedure that ends in them.
//
// Each case reports the medians over its repetitions:
//   auto_ms      from the press on "Auto" to the start with the settings it found
//   shown_ms     from that press to the first capture shown with those settings
//   floor_ms     from "Start" to the first capture shown, with the same settings
//   ratio        shown_ms ÷ floor_ms
//   captures     captures Auto took

#include "Application.h"
#include "BenchBoardProgram.h"
#include "BenchmarkMain.h"
#include "ChannelControl.h"
#include "FrequencyControl.h"
#include "Median.h"
#include "ScopeAutoset.h"
#include "ScopeWidget.h"
#include "SerialPortSource.h"
#include "SliderControl.h"
#include "ViewerSteps.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using ViewerSteps::childWithText;
using ViewerSteps::press;
using ViewerSteps::typeValue;
using ViewerSteps::waitUntil;
using ViewerSteps::windowTitled;

constexpr int SetupTimeoutMs = 10000;
constexpr int AutosetTimeoutMs = 30000;
constexpr int Repetitions = 3;

enum class Source { Generator, Pwm, FixedVoltage };

struct Case {
    const char* name;
    Source source;
    const char* shape;
    int hertz;
};

const Case Cases[] = {
    {"sine_10Hz", Source::Generator, "Sine", 10},
    {"sine_100Hz", Source::Generator, "Sine", 100},
    {"sine_1kHz", Source::Generator, "Sine", 1000},
    {"sine_10kHz", Source::Generator, "Sine", 10000},
    {"sine_100kHz", Source::Generator, "Sine", 100000},
    {"square_1kHz", Source::Generator, "Square", 1000},
    {"triangle_1kHz", Source::Generator, "Triangle", 1000},
    {"pwm_100Hz_25pct_ch2", Source::Pwm, "", 100},
    {"fixed_1V", Source::FixedVoltage, "", 0},
};

bool fail(std::string* failure, const char* reason) {
    *failure = reason;
    return false;
}

// Types a value and waits until the control has sent it; a value already set sends nothing.
template <typename Control> bool sendValue(Control* control, float value) {
    if (control == nullptr)
        return false;
    if (control->getValue() == value)
        return true;
    bool sent = false;
    const QMetaObject::Connection watch =
        QObject::connect(control, &Control::valueChangedDelayed, [&sent] { sent = true; });
    typeValue(control, QString::number(double(value)));
    const bool done = waitUntil([&sent] { return sent; }, SetupTimeoutMs);
    QObject::disconnect(watch);
    return done;
}

class Viewer {
public:
    Viewer() { window.show(); }

    bool connectTo(const QString& path, std::string* failure) {
        window.addPortSource(
            std::make_unique<SerialPortSource>([path] { return QStringList{path}; }));
        auto* list = window.findChild<QListWidget*>();
        const auto entries = list->findItems(path, Qt::MatchExactly);
        if (entries.isEmpty())
            return fail(failure, "the board's terminal is not listed");
        list->setCurrentItem(entries.last());
        press(childWithText<QPushButton>(&window, "Connect"));
        press(childWithText<QPushButton>(&window, "Oscilloscope"));
        scope = windowTitled<ScopeWidget>("Oscilloscope");
        if (!scope)
            return fail(failure, "no oscilloscope window");
        autoset = scope->findChild<ScopeAutoset*>();
        // The board has answered once it reports the real rate of the sample rate it was sent.
        auto* rate = scope->findChild<FrequencyControl*>("sampleRateControl");
        if (!sendValue(rate, 2000.0f) ||
            !waitUntil([rate] { return rate->getValue() == 2000.0f; }, SetupTimeoutMs))
            return fail(failure, "the board did not answer");
        QObject::connect(scope, &ScopeWidget::captureShown, [this] { ++captures; });
        return true;
    }

    bool setSignal(const Case& signal, std::string* failure) {
        if (signal.source == Source::Pwm) {
            press(childWithText<QPushButton>(&window, "PWM output"));
            QWidget* pwm = windowTitled<QWidget>("PWM output");
            if (!pwm || !sendValue(pwm->findChild<SliderControl*>("dutyCycleSlider"), 25.0f))
                return fail(failure, "the PWM output's duty cycle was not set");
            childWithText<QCheckBox>(scope, "Channel 2")->click();
            scope->findChild<ChannelControl*>()->findChildren<QRadioButton*>().at(1)->click();
            return true;
        }
        press(childWithText<QPushButton>(&window, "Generator"));
        QWidget* generator = windowTitled<QWidget>("Generator");
        if (!generator)
            return fail(failure, "no generator window");
        if (signal.source == Source::FixedVoltage) {
            childWithText<QCheckBox>(generator, "Force fixed voltage")->click();
            if (!sendValue(generator->findChild<SliderControl*>("voltageSlider"), 1.0f))
                return fail(failure, "the fixed voltage was not set");
            return true;
        }
        auto* shape = childWithText<QRadioButton>(generator, QString::fromLatin1(signal.shape));
        if (!shape)
            return fail(failure, "no such shape");
        shape->click();
        if (!sendValue(generator->findChild<FrequencyControl*>("frequencyControl"),
                       float(signal.hertz)))
            return fail(failure, "the generator's frequency was not set");
        return true;
    }

    struct Figures {
        double autoMs;
        double shownMs;
        double floorMs;
        int captures;
    };

    bool runOnce(Figures* figures, std::string* failure) {
        bool finished = false;
        const QMetaObject::Connection watch =
            QObject::connect(autoset, &ScopeAutoset::finished, [&finished] { finished = true; });
        QElapsedTimer clock;
        clock.start();
        press(childWithText<QPushButton>(scope, "Auto"));
        const bool done = waitUntil([&finished] { return finished; }, AutosetTimeoutMs);
        QObject::disconnect(watch);
        if (!done)
            return fail(failure, "Auto did not finish");
        figures->autoMs = clock.nsecsElapsed() * 1e-6;
        figures->captures = autoset->capturesTaken();
        if (!waitForCapture())
            return fail(failure, "no capture after Auto");
        figures->shownMs = clock.nsecsElapsed() * 1e-6;

        press(childWithText<QPushButton>(scope, "Stop"));
        clock.restart();
        press(childWithText<QPushButton>(scope, "Start"));
        if (!waitForCapture())
            return fail(failure, "no capture after Start");
        figures->floorMs = clock.nsecsElapsed() * 1e-6;
        return true;
    }

private:
    bool waitForCapture() {
        const int before = captures;
        return waitUntil([&] { return captures > before; }, SetupTimeoutMs);
    }

    Application window;
    ScopeWidget* scope = nullptr;
    ScopeAutoset* autoset = nullptr;
    int captures = 0;
};

void BM_Autoset(benchmark::State& state, const Case& signal) {
    std::vector<double> autoMs, shownMs, floorMs, captures;
    for (auto _ : state) {
        BenchBoardProgram board;
        Viewer viewer;
        std::string failure;
        if (!board.start({}, &failure) || !viewer.connectTo(board.path, &failure) ||
            !viewer.setSignal(signal, &failure)) {
            state.SkipWithError(failure.c_str());
            return;
        }
        for (int repetition = 0; repetition < Repetitions; ++repetition) {
            Viewer::Figures figures{};
            if (!viewer.runOnce(&figures, &failure)) {
                state.SkipWithError(failure.c_str());
                return;
            }
            autoMs.push_back(figures.autoMs);
            shownMs.push_back(figures.shownMs);
            floorMs.push_back(figures.floorMs);
            captures.push_back(figures.captures);
        }
        state.SetIterationTime(median(shownMs) * 1e-3);
    }
    state.counters["auto_ms"] = median(autoMs);
    state.counters["shown_ms"] = median(shownMs);
    state.counters["floor_ms"] = median(floorMs);
    state.counters["ratio"] = median(shownMs) / median(floorMs);
    state.counters["captures"] = median(captures);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    ViewerSteps::isolateSettings(settings);
    for (const Case& signal : Cases) {
        benchmark::RegisterBenchmark((std::string("BM_Autoset/") + signal.name).c_str(), BM_Autoset,
                                     signal)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return runChosenBenchmarks(argc, argv);
}
