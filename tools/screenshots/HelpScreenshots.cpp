#include "HelpScreenshots.h"

#include "ExtendedPlot.h"
#include "FrequencyControl.h"
#include "FrequencyResponseWidget.h"
#include "FrequencySweep.h"
#include "MultiRecordWidget.h"
#include "ScopeWidget.h"
#include "SliderControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

// Sizes that fit the help window without scaling and leave every plot legible.
const QSize MainWindowSize(560, 400);
const QSize ScopeSize(780, 580);
const QSize PlotWindowSize(760, 440);
const QSize FrequencyResponseSize(780, 640);

// The simulated board answers within milliseconds and sends a capture of the initial settings
// about once a second; these limits only stop a scene that will never come.
constexpr int SceneTimeoutMs = 60000;
constexpr int PollMs = 20;

// The oscilloscope's pictures: its spectrum at the initial 1 kHz, its traces at 10 kHz, where a
// capture of 1024 samples lasts about 102 ms.
constexpr int ScopeRateHz = 10000;
constexpr double FastCaptureMs = 110.0;
// The recorder's view spans five seconds; a few more fill it.
constexpr int SlowSineHz = 1;
constexpr double RecordedSeconds = 6.0;
constexpr int RecorderSamples = 5;
const char* const VoltmeterSamplesCaption = "Number of samples: ";
// The DC sweep is done when its last step, at the stop voltage, holds a measured value.
constexpr double SweepEndVolts = 3.2;

const char* const BoardEntry = "Simulated board";
const char* const BoardName = "Device: simulated_board";

void complain(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

template <typename T> T* withText(const QWidget* window, const QString& text) {
    const QList<T*> candidates = window->findChildren<T*>();
    for (T* candidate : candidates) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// A value control, found by the caption left of its field as the user finds it.
template <typename Control> Control* control(const QWidget* window, const QString& caption) {
    const QList<Control*> controls = window->findChildren<Control*>();
    for (Control* candidate : controls) {
        if (withText<QLabel>(candidate, caption))
            return candidate;
    }
    return nullptr;
}

// Buttons act on the press; click() presses and releases them as the mouse does.
bool press(const QWidget* window, const QString& caption) {
    auto* button = withText<QAbstractButton>(window, caption);
    if (!button) {
        complain(QString("No button \"%1\" in \"%2\"").arg(caption, window->windowTitle()));
        return false;
    }
    button->click();
    return true;
}

// Types into a control's field and confirms with Return.
bool type(QWidget* control, const QString& text) {
    auto* field = control ? control->findChild<QLineEdit*>() : nullptr;
    if (!field) {
        complain("No field to type " + text + " into");
        return false;
    }
    field->setText(text);
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &returnKey);
    return true;
}

// A window of the class, with the title unless that is empty.
template <typename T> T* topLevel(const QString& title) {
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* found = qobject_cast<T*>(window);
        if (found && (title.isEmpty() || window->windowTitle() == title))
            return found;
    }
    complain(
        QString("No window \"%1\" of the class %2").arg(title, T::staticMetaObject.className()));
    return nullptr;
}

// Gives a plot window the size of its picture and presses its "Start"; its plot, or null.
ExtendedPlot* startPlotWindow(QWidget* window) {
    if (!window)
        return nullptr;
    window->resize(PlotWindowSize);
    return press(window, "Start") ? window->findChild<ExtendedPlot*>() : nullptr;
}

bool labelMatches(const QWidget* window, const QRegularExpression& pattern) {
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        if (pattern.match(label->text()).hasMatch())
            return true;
    }
    return false;
}

QCPGraphData lastPoint(const QCPGraph* graph) {
    return *(graph->data()->constEnd() - 1);
}

bool allGraphsFilled(const QCustomPlot* plot, int graphs) {
    if (plot->graphCount() != graphs)
        return false;
    for (int i = 0; i < graphs; ++i) {
        if (plot->graph(i)->dataCount() == 0)
            return false;
    }
    return true;
}

} // namespace

HelpScreenshots::HelpScreenshots(const QDir& pictureFolder) : folder(pictureFolder) {}

bool HelpScreenshots::makeAll() {
    viewer.show();
    viewer.resize(MainWindowSize);
    return connectBoard() && mainWindow() && generator() && pwmOutput() && startOscilloscope() &&
           spectrum() && oscilloscope() && quietOscilloscope() && recorder() && dcAnalysis() &&
           frequencyResponse();
}

bool HelpScreenshots::connectBoard() {
    auto* ports = viewer.findChild<QListWidget*>();
    const QList<QListWidgetItem*> entries = ports->findItems(BoardEntry, Qt::MatchExactly);
    if (entries.isEmpty()) {
        complain("The port list has no simulated board");
        return false;
    }
    ports->setCurrentItem(entries.last());
    if (!press(&viewer, "Connect"))
        return false;
    return waitUntil("the board to identify itself", [this] {
        return withText<QLabel>(&viewer, BoardName) &&
               withText<QLabel>(&viewer, "Device connected");
    });
}

bool HelpScreenshots::mainWindow() {
    return save(&viewer, "app_intro.png");
}

bool HelpScreenshots::generator() {
    QWidget* window = openInstrument("Generator");
    return window && save(window, "generator_app.png");
}

// A quarter duty cycle, which the oscilloscope's second channel then shows.
bool HelpScreenshots::pwmOutput() {
    QWidget* window = openInstrument("PWM output");
    if (!window || !type(control<SliderControl>(window, "Duty cycle: "), "25"))
        return false;
    const QRegularExpression reported(R"(^Real value: \d+\.\d{6})");
    return waitUntil("the board to report its PWM frequency",
                     [&] { return labelMatches(window, reported); }) &&
           save(window, "pwm_app.png");
}

// All four channels of the simulated board, stacked one above the other: the generator's sine,
// the PWM output, the mains hum and the slow ramp. The scope starts at its initial settings.
bool HelpScreenshots::startOscilloscope() {
    scope = qobject_cast<ScopeWidget*>(openInstrument("Oscilloscope"));
    if (!scope)
        return false;
    scope->resize(ScopeSize);
    QObject::connect(scope, &ScopeWidget::yieldAverageVoltage, [this] { ++captures; });
    for (const char* channel : {"Channel 2", "Channel 3", "Channel 4"}) {
        if (!press(scope, channel))
            return false;
    }
    // The first capture may still be under way with the channels of before.
    auto* plot = scope->findChild<ExtendedPlot*>();
    return press(scope, "Start") && waitForCaptures(2) &&
           waitUntil("a capture of four channels", [plot] { return allGraphsFilled(plot, 4); });
}

// The generator's 100 Hz sine at the initial 1 kHz sample rate, in dBV: its line stands far above
// the converter's noise.
bool HelpScreenshots::spectrum() {
    if (!press(scope, "Show spectrum"))
        return false;
    auto* window = topLevel<QWidget>("Oscilloscope Spectrum");
    auto* unit = window ? window->findChild<QComboBox*>(QStringLiteral("unitBox")) : nullptr;
    const int dbv = unit ? unit->findText(QStringLiteral("dBV")) : -1;
    if (dbv < 0)
        return false;
    unit->setCurrentIndex(dbv);
    window->resize(PlotWindowSize);
    return waitForCaptures(1) && save(window, "spectrum_app.png");
}

// Ten periods of the 100 Hz signals in a capture, sampled ten times faster than at first.
bool HelpScreenshots::oscilloscope() {
    if (!type(control<FrequencyControl>(scope, "Sample rate:"), QString::number(ScopeRateHz)))
        return false;
    auto* plot = scope->findChild<ExtendedPlot*>();
    return waitUntil("a capture at the new sample rate",
                     [plot] {
                         return allGraphsFilled(plot, 4) &&
                                lastPoint(plot->graph(0)).key < FastCaptureMs;
                     }) &&
           waitForCaptures(1) && save(scope, "osc_app.png");
}

// Ten captures a second, each drawn in the scope and its spectrum, would starve the slower scenes
// that follow on a busy machine.
bool HelpScreenshots::quietOscilloscope() {
    if (!press(scope, "Stop"))
        return false;
    if (QWidget* spectrumWindow = topLevel<QWidget>("Oscilloscope Spectrum"))
        spectrumWindow->close();
    scope->close();
    return true;
}

// The voltmeter's recorder while the generator makes a slow sine: the sine on the first input,
// its part that passes the diode on the second, the reference and the supply. Readings averaged
// over a few conversions come often enough to draw the sine smoothly and seldom enough for the
// recorder, which redraws on each, to keep up on a busy machine.
bool HelpScreenshots::recorder() {
    QWidget* generatorWindow = openInstrument("Generator");
    if (!generatorWindow || !type(control<FrequencyControl>(generatorWindow, "Frequency:"),
                                  QString::number(SlowSineHz)))
        return false;
    QWidget* voltmeter = openInstrument("Volt meter");
    if (!voltmeter ||
        !type(control<SliderControl>(voltmeter, VoltmeterSamplesCaption),
              QString::number(RecorderSamples)) ||
        !press(voltmeter, "Start") || !press(voltmeter, "Show recording"))
        return false;
    auto* window = topLevel<MultiRecordWidget>(QString());
    ExtendedPlot* plot = startPlotWindow(window);
    const bool saved = plot &&
                       waitUntil("the recorder to fill its view",
                                 [plot] {
                                     return allGraphsFilled(plot, 4) &&
                                            lastPoint(plot->graph(0)).key > RecordedSeconds;
                                 }) &&
                       save(window, "record_app.png");
    if (window)
        window->close();
    return saved;
}

// The diode behind the generator, measured on the voltmeter's second input.
bool HelpScreenshots::dcAnalysis() {
    QWidget* voltmeter = openInstrument("Volt meter");
    if (!voltmeter)
        return false;
    auto* source = voltmeter->findChild<QComboBox*>();
    const int diode = source ? source->findText("Voltage2") : -1;
    if (diode < 0)
        return false;
    source->setCurrentIndex(diode);
    // Each step of the sweep takes the last reading before the next: single conversions follow
    // the steps closely.
    if (!type(control<SliderControl>(voltmeter, VoltmeterSamplesCaption), "1"))
        return false;
    if (!press(voltmeter, "Show DC analysis"))
        return false;
    auto* window = topLevel<QWidget>("DC analysis");
    ExtendedPlot* plot = startPlotWindow(window);
    return plot &&
           waitUntil("the DC sweep to end",
                     [plot] {
                         const QCPGraph* graph = plot->graph(0);
                         return graph->dataCount() > 0 && lastPoint(graph).key > SweepEndVolts &&
                                lastPoint(graph).value > 0.0;
                     }) &&
           save(window, "dca_app.png");
}

// A sweep of the simulated board's RC low-pass at the window's initial settings, with its
// -3 dB frequency marked. The board wires the circuit in its configuration without the PWM
// output.
bool HelpScreenshots::frequencyResponse() {
    // The board's answers carry no tag: the switch waits until it has answered every question
    // of its identification, which the oscilloscope's input impedance follows.
    if (!waitUntil(
            "the board's whole identification",
            [this] { return withText<QLabel>(scope, "Maximum input impedance: 47 kOhms"); }) ||
        !press(&viewer, "Next configuration") ||
        !waitUntil("the board's configuration with the circuit", [this] {
            return withText<QLabel>(&viewer, "Configuration: analog_only") &&
                   withText<QLabel>(scope, "Maximum input impedance: 100 kOhms");
        }))
        return false;
    auto* window = qobject_cast<FrequencyResponseWidget*>(openInstrument("Frequency response"));
    if (!window)
        return false;
    window->resize(FrequencyResponseSize);
    if (!press(window, "Start"))
        return false;
    return waitUntil(
               "the frequency sweep to end",
               [window] { return !window->sweep()->isRunning() && !window->points().isEmpty(); }) &&
           save(window, "fra_app.png");
}

QWidget* HelpScreenshots::openInstrument(const QString& caption) {
    if (!press(&viewer, caption))
        return nullptr;
    return topLevel<QWidget>(caption);
}

bool HelpScreenshots::waitForCaptures(int count) {
    const int wanted = captures + count;
    return waitUntil(QString("%1 more captures").arg(count), [&] { return captures >= wanted; });
}

bool HelpScreenshots::waitUntil(const QString& what, const std::function<bool()>& condition) {
    QDeadlineTimer deadline(SceneTimeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            complain("Timed out waiting for " + what);
            return false;
        }
        QEventLoop pause;
        QTimer::singleShot(PollMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return true;
}

bool HelpScreenshots::save(QWidget* window, const QString& name) {
    // Lets the window lay out and paint at its new size before it is drawn into the picture.
    QCoreApplication::processEvents();
    // No text cursor in a picture.
    if (QWidget* focused = window->focusWidget())
        focused->clearFocus();
    const QImage picture = window->grab().toImage();
    const QString path = folder.filePath(name);
    // The pictures are compiled into the viewer: the smallest file the PNG format allows.
    constexpr int SmallestFile = 0;
    if (!picture.save(path, "PNG", SmallestFile)) {
        complain("Cannot write " + path);
        return false;
    }
    QTextStream(stdout) << path << '\n';
    return true;
}
