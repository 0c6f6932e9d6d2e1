#include "ViewerSteps.h"

#include "Application.h"
#include "ExtendedPlot.h"
#include "FrequencyControl.h"
#include "RecordWidget.h"
#include "ScopeWidget.h"
#include "SliderControl.h"
#include "SpectralAnalysisWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace ViewerSteps {

namespace {

// The highest rate that the control takes; the board makes the nearest that its converters
// reach, a whole division of its clock.
const QString FastestRate = QStringLiteral("5000000");
// Rates the board reports when it runs that fast.
constexpr float MegaSamples = 1e6f;
const QString TriggerSine = QStringLiteral("100000");
constexpr int SetupTimeoutMs = 30000;

bool fail(std::string* failure, const char* reason) {
    *failure = reason;
    return false;
}

// The board wires the generator to channel 1, on which the oscilloscope triggers: a fast sine
// lets a capture start as soon as the link has carried the last one.
bool setGeneratorFrequency(Application& viewer, std::string* failure) {
    press(childWithText<QPushButton>(&viewer, "Generator"));
    auto* generator = windowTitled<QWidget>("Generator");
    if (!generator)
        return fail(failure, "no generator window");
    typeValue(generator->findChild<FrequencyControl*>("frequencyControl"), TriggerSine);
    press(childWithText<QPushButton>(generator, "Start"));
    generator->hide();
    return true;
}

bool showCompanions(Scope* scope, std::string* failure) {
    press(childWithText<QPushButton>(scope->window, "Show spectrum"));
    scope->spectrum = windowTitled<SpectralAnalysisWidget>("Oscilloscope Spectrum");
    press(childWithText<QPushButton>(scope->window, "Show recording"));
    scope->recorder = windowTitled<RecordWidget>("Average Voltage");
    if (!scope->spectrum || !scope->recorder)
        return fail(failure, "no spectrum or recorder window");
    auto* sizes = scope->spectrum->findChild<QComboBox*>();
    sizes->setCurrentIndex(sizes->findText(QString::number(Scope::SpectrumSize)));
    press(childWithText<QPushButton>(scope->recorder, "Start"));
    return true;
}

} // namespace

void isolateSettings(const QTemporaryDir& folder) {
    QStandardPaths::setTestModeEnabled(true);
    // The viewer's settings in the file format, which a folder can hold on every system: the
    // native format is the registry on Windows and the preferences on macOS, which no path
    // reaches. The native paths are moved too, for what Qt keeps there itself on Linux (the
    // file dialog's last folder).
    QSettings::setDefaultFormat(QSettings::IniFormat);
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, folder.filePath("user"));
        QSettings::setPath(format, QSettings::SystemScope, folder.filePath("system"));
    }
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void press(QPushButton* button) {
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

void typeValue(QWidget* control, const QString& text) {
    auto* field = control->findChild<QLineEdit*>();
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

bool setUpScope(Application& viewer, bool companions, Scope* scope, std::string* failure) {
    if (!setGeneratorFrequency(viewer, failure))
        return false;
    press(childWithText<QPushButton>(&viewer, "Oscilloscope"));
    scope->window = windowTitled<ScopeWidget>("Oscilloscope");
    if (!scope->window)
        return fail(failure, "no oscilloscope window");
    for (int channel = 2; channel <= Scope::Channels; ++channel) {
        auto* box =
            childWithText<QCheckBox>(scope->window, QStringLiteral("Channel %1").arg(channel));
        if (!box)
            return fail(failure, "a channel box is missing");
        box->click();
    }
    typeValue(scope->window->findChild<SliderControl*>("bufferSlider"),
              QString::number(Scope::Samples));
    auto* rate = scope->window->findChild<FrequencyControl*>("sampleRateControl");
    typeValue(rate, FastestRate);
    if (!waitUntil([rate] { return rate->getValue() > MegaSamples; }, SetupTimeoutMs))
        return fail(failure, "the board did not report its rate");
    if (companions && !showCompanions(scope, failure))
        return false;
    scope->plot = scope->window->findChild<ExtendedPlot*>("plot");
    return true;
}

} // namespace ViewerSteps
