/*
 * Ties each setting path, such as "generator.frequency", to two closures over a live control: one
 * reads it into a QVariant, the other feeds a QVariant back. Small factory functions build these
 * pairs for the different sorts of control, the add functions group them by instrument, and
 * bindingsOf joins them for the windows that exist at that moment. Reading and applying walk the
 * same list, so a setting added to it is both saved and restored. The list is rebuilt on each call
 * and holds raw pointers to the controls, so it must not outlive them.
 */
#include "InstrumentSetup.h"

#include "ChannelControl.h"
#include "ChannelSelector.h"
#include "FrequencyControl.h"
#include "FrequencyResponseWidget.h"
#include "GeneratorWidget.h"
#include "InstrumentSet.h"
#include "PWMWidget.h"
#include "ProtocolCodes.h"
#include "ResponseMeasurement.h"
#include "ScopeWidget.h"
#include "SliderControl.h"
#include "SpectralAnalysisWidget.h"
#include "VoltmeterWidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>

#include <functional>
#include <vector>

namespace {

namespace W = SetupSchema::Window;

// The two closures must undo each other: what read returns, apply has to accept and turn back into
// the same state. The path is a bare pointer, which suits the string literals passed here; the
// data of a temporary string would dangle.
struct Binding {
    const char* path;
    std::function<QVariant()> read;
    std::function<void(const QVariant&)> apply;
};

Binding number(const char* path, SliderControl* control) {
    return {path, [control] { return double(control->getValue()); },
            [control](const QVariant& v) { control->enter(float(v.toDouble())); }};
}

// Differs from number in its getter: it saves requestedValue(), which apply hands to enter() as a
// new request.
Binding frequency(const char* path, FrequencyControl* control) {
    return {path, [control] { return double(control->requestedValue()); },
            [control](const QVariant& v) { control->enter(float(v.toDouble())); }};
}

// setChecked emits toggled only when the state changes, and it does not emit clicked. A box
// already in the wanted state therefore announces nothing.
Binding flag(const char* path, QCheckBox* box) {
    return {path, [box] { return box->isChecked(); },
            [box](const QVariant& v) { box->setChecked(v.toBool()); }};
}

// As for a check box, only a change emits toggled; setChecked does not emit triggered.
Binding flag(const char* path, QAction* action) {
    return {path, [action] { return action->isChecked(); },
            [action](const QVariant& v) { action->setChecked(v.toBool()); }};
}

// A combo box whose entries stand in the order of the setting's names.
Binding named(const char* path, QComboBox* box) {
    // The path must be one the schema knows, because the result of find is dereferenced at once.
    // The closures keep their own copy of the names.
    const QStringList names = SetupSchema::find(QLatin1String(path))->names;
    // With nothing selected the index is -1 and value() gives an empty string. In the other
    // direction, a name that is not in the list gives index -1, which clears the selection.
    return {path, [box, names] { return names.value(box->currentIndex()); },
            [box, names](const QVariant& v) { box->setCurrentIndex(names.indexOf(v.toString())); }};
}

// Buttons whose ids count from 1 in the order of the setting's names; a press is what the user
// does, and it is reported also for the button that is selected already.
Binding pressed(const char* path, QButtonGroup* buttons) {
    const QStringList names = SetupSchema::find(QLatin1String(path))->names;
    // Button id 3 reads as the name at index 2. With no button checked the id is -1, the index -2,
    // and the result an empty string.
    return {path, [buttons, names] { return names.value(buttons->checkedId() - 1); },
            [buttons, names](const QVariant& v) {
                // An unknown name gives -1 + 1 = 0, an id that no button has when ids count from
                // 1, so nothing is pressed.
                if (QAbstractButton* button = buttons->button(names.indexOf(v.toString()) + 1))
                    button->click();
            }};
}

// The whole set of channels travels as one bit mask and is applied in a single call, not channel
// by channel.
Binding channels(const char* path, ChannelControl* control) {
    return {path, [control] { return control->getActiveChannelMask(); },
            [control](const QVariant& v) { control->chooseChannels(v.toUInt()); }};
}

// Channels count from 1 in the file, from 0 in the control.
Binding triggerChannel(const char* path, ChannelControl* control) {
    return {path, [control] { return control->getTriggerChannel() + 1; },
            [control](const QVariant& v) { control->chooseTriggerChannel(v.toInt() - 1); }};
}

// The first channel on is the file's FirstOn; a channel counts from 1 in the file, from 0 in
// the selector.
Binding channelChoice(const char* path, ChannelSelector* selector) {
    return {path,
            [selector] {
                // The marker has to be tested before the shift by one, or it would be saved as if
                // it were a channel number. Choice 1 is saved as channel 2.
                const int choice = selector->choice();
                return choice == MeasuredChannel::FirstOn ? SetupSchema::FirstOn : choice + 1;
            },
            [selector](const QVariant& v) {
                // The same test in reverse: channel 2 becomes choice 1, while the file's marker is
                // swapped for the selector's and not shifted.
                const int choice = v.toInt();
                selector->setChoice(choice == SetupSchema::FirstOn ? MeasuredChannel::FirstOn
                                                                   : choice - 1);
            }};
}

// A box that lists the channels from the first; channels count from 1 in the file.
Binding channelBox(const char* path, QComboBox* box) {
    // An empty selection, index -1, reads as 0, and applying 0 gives -1 again.
    return {path, [box] { return box->currentIndex() + 1; },
            [box](const QVariant& v) { box->setCurrentIndex(v.toInt() - 1); }};
}

// The setting is the number an entry shows, not its position, so reordering the entries does not
// change what a setup means. findText looks for an exact match, so entries must be plain decimal
// numbers: 1024 matches only "1024". A length that is not listed gives -1 and clears the
// selection.
Binding transformLength(const char* path, QComboBox* box) {
    return {path, [box] { return box->currentText().toInt(); },
            [box](const QVariant& v) { box->setCurrentIndex(box->findText(v.toString())); }};
}

// Pairs a window with its name in the saved list; the window is not owned.
struct NamedWindow {
    const char* name;
    QWidget* window;
};

// A window opened by a setup comes up as from its button; the others are hidden, as closing
// them does.
Binding windows(const std::vector<NamedWindow>& named) {
    // Both closures capture the vector by value, because the caller's local vector is gone by the
    // time they run.
    return {"windows",
            [named] {
                QStringList open;
                for (const NamedWindow& entry : named) {
                    // Qt counts a minimized window as visible, so it is saved as open.
                    if (entry.window->isVisible())
                        open.append(QLatin1String(entry.name));
                }
                return open;
            },
            [named](const QVariant& v) {
                // Only windows in the vector are touched; a saved name without a window here is
                // ignored.
                const QStringList open = v.toStringList();
                for (const NamedWindow& entry : named) {
                    if (open.contains(QLatin1String(entry.name))) {
                        // showNormal also brings back a minimized window, and takes a maximized
                        // one to its normal size. Windows are raised in vector order, so the last
                        // open one is raised last.
                        entry.window->showNormal();
                        entry.window->raise();
                    } else {
                        entry.window->hide();
                    }
                }
            }};
}

// Adds two groups of settings, because the spectrum window is reached through the scope's
// controls. The spectrum's channel is chosen by a control of the scope, not of the spectrum
// widget.
void addScope(std::vector<Binding>& bindings, const ScopeWidget::SetupControls& scope) {
    const SpectralAnalysisWidget::SetupControls spectrum = scope.spectrum->setupControls();
    // List order is the order of application: the channels are chosen before the trigger channel
    // and the channels to measure and record.
    bindings.insert(bindings.end(),
                    {
                        channels("oscilloscope.channels", scope.channels),
                        number("oscilloscope.trigger.level", scope.triggerLevel),
                        flag("oscilloscope.trigger.risingEdge", scope.risingEdge),
                        flag("oscilloscope.trigger.fallingEdge", scope.fallingEdge),
                        flag("oscilloscope.trigger.auto", scope.autoTrigger),
                        flag("oscilloscope.trigger.single", scope.single),
                        triggerChannel("oscilloscope.trigger.channel", scope.channels),
                        number("oscilloscope.trigger.position", scope.triggerPosition),
                        frequency("oscilloscope.sampleRate", scope.sampleRate),
                        number("oscilloscope.bufferSize", scope.bufferSize),
                        number("oscilloscope.averaging", scope.averaging),
                        flag("oscilloscope.offsetChannels", scope.offsetChannels),
                        channelChoice("oscilloscope.measuredChannel", scope.measuredChannel),
                        channelChoice("oscilloscope.recordedChannel", scope.recordedChannel),
                        channelChoice("spectrum.channel", scope.spectrumChannel),
                        transformLength("spectrum.transformLength", spectrum.transformLength),
                        flag("spectrum.hammingWindow", spectrum.hammingWindow),
                        flag("spectrum.logarithmicScale", spectrum.logarithmicScale),
                        number("spectrum.averaging", spectrum.averaging),
                        named("spectrum.unit", spectrum.unit),
                    });
}

// The shape is pressed first and the fixedVoltage flag set last, when the voltage has already been
// entered.
void addGenerator(std::vector<Binding>& bindings, const GeneratorWidget::SetupControls& generator) {
    bindings.insert(bindings.end(), {
                                        pressed("generator.shape", generator.shapes),
                                        frequency("generator.frequency", generator.frequency),
                                        number("generator.amplitude", generator.amplitude),
                                        number("generator.offset", generator.offset),
                                        number("generator.voltage", generator.voltage),
                                        flag("generator.fixedVoltage", generator.fixedVoltage),
                                    });
}

// Both channels sit in plain combo boxes, so channelBox serves them, and the FirstOn marker has no
// counterpart here.
void addFrequencyResponse(std::vector<Binding>& bindings,
                          const FrequencyResponseWidget::SetupControls& response) {
    bindings.insert(bindings.end(),
                    {
                        frequency("frequencyResponse.start", response.start),
                        frequency("frequencyResponse.stop", response.stop),
                        number("frequencyResponse.pointsPerDecade", response.pointsPerDecade),
                        number("frequencyResponse.totalPoints", response.totalPoints),
                        number("frequencyResponse.amplitude", response.amplitude),
                        number("frequencyResponse.offset", response.offset),
                        number("frequencyResponse.settleTime", response.settleTime),
                        channelBox("frequencyResponse.referenceChannel", response.referenceChannel),
                        channelBox("frequencyResponse.responseChannel", response.responseChannel),
                    });
}

// Also adds the settings of the DC analysis, whose widget is reached through the voltmeter; its
// pointer must be set when this is called.
void addVoltmeter(std::vector<Binding>& bindings, const VoltmeterWidget::SetupControls& voltmeter) {
    const ResponseMeasurement::SetupControls dc = voltmeter.dcAnalysis->setupControls();
    bindings.insert(bindings.end(), {
                                        number("voltmeter.samples", voltmeter.samples),
                                        named("voltmeter.source", voltmeter.source),
                                        number("dcAnalysis.delay", dc.delay),
                                        number("dcAnalysis.steps", dc.steps),
                                        number("dcAnalysis.startVoltage", dc.startVoltage),
                                        number("dcAnalysis.stopVoltage", dc.stopVoltage),
                                    });
}

// In the order of the schema, so that a setup is applied in the order it is written; windows
// that were destroyed take no part.
std::vector<Binding> bindingsOf(const InstrumentSet& instruments) {
    std::vector<NamedWindow> named;
    const std::pair<const char*, int> instrumentWindows[] = {
        {W::Oscilloscope, FunctionId::Scope},  {W::Generator, FunctionId::Generator},
        {W::PwmOutput, FunctionId::PWM},       {W::PwmInput, FunctionId::PWMInput},
        {W::Voltmeter, FunctionId::Voltmeter}, {W::PulseCounter, FunctionId::PulseCounter},
    };
    // A window that does not exist is left out, so it is neither reported as open nor shown or
    // hidden.
    for (const auto& [name, functionId] : instrumentWindows) {
        if (QWidget* window = instruments.window(functionId))
            named.push_back({name, window});
    }
    std::vector<Binding> bindings;
    // Each pointer is null when its instrument is missing, and its settings are then skipped. The
    // PWM input and the pulse counter appear only in the window list, as no settings are bound for
    // them.
    const auto* scope = instruments.find<ScopeWidget>(FunctionId::Scope);
    const auto* generator = instruments.find<GeneratorWidget>(FunctionId::Generator);
    const auto* pwm = instruments.find<PWMWidget>(FunctionId::PWM);
    const auto* voltmeter = instruments.find<VoltmeterWidget>(FunctionId::Voltmeter);
    // The recorder and spectrum windows are reached through the scope, so they can be listed only
    // while it exists.
    if (scope) {
        named.push_back({W::ScopeRecorder, scope->setupControls().recorder});
        named.push_back({W::Spectrum, scope->setupControls().spectrum});
    }
    if (voltmeter) {
        named.push_back({W::VoltmeterRecorder, voltmeter->setupControls().recorder});
        named.push_back({W::DcAnalysis, voltmeter->setupControls().dcAnalysis});
    }
    FrequencyResponseWidget* response = instruments.frequencyResponse();
    if (response)
        named.push_back({W::FrequencyResponse, response});
    // Must follow the last addition to named, since windows() copies the vector. Being first in
    // the list, it opens and hides windows before their settings are applied.
    bindings.push_back(windows(named));
    if (scope)
        addScope(bindings, scope->setupControls());
    if (generator)
        addGenerator(bindings, generator->setupControls());
    if (pwm) {
        const PWMWidget::SetupControls controls = pwm->setupControls();
        bindings.push_back(frequency("pwmOutput.frequency", controls.frequency));
        bindings.push_back(number("pwmOutput.dutyCycle", controls.dutyCycle));
    }
    if (voltmeter)
        addVoltmeter(bindings, voltmeter->setupControls());
    if (response)
        addFrequencyResponse(bindings, response->setupControls());
    return bindings;
}

} // namespace

// Only a reference is kept, so the instrument set must outlive this object.
InstrumentSetup::InstrumentSetup(const InstrumentSet& set) : instruments(set) {}

// Settings of missing instruments are absent from the result, so applying it later leaves those
// instruments alone. The "windows" entry is written even when no window is open.
Setup InstrumentSetup::read() const {
    Setup setup;
    for (const Binding& binding : bindingsOf(instruments))
        setup.values.insert(QLatin1String(binding.path), binding.read());
    return setup;
}

// Walks the bindings and not the setup's values, so the order is that of bindingsOf however the
// setup stores them. Values in the setup without a binding are ignored.
void InstrumentSetup::apply(const Setup& setup) const {
    for (const Binding& binding : bindingsOf(instruments)) {
        const QString path = QLatin1String(binding.path);
        if (setup.has(path))
            binding.apply(setup.value(path));
    }
}
