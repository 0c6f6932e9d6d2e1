/*
 * Turns the window's controls into commands for the board's generator and remembers whether the
 * output was started. User input arrives through the signals wired in connectControls(), and the
 * configure methods encode the values and send them under functionId. A caller such as
 * FrequencySweep reads settings(), locks the window and drives it with applySettings(), which sets
 * the controls and sends their values; the same call later puts the user's state back.
 */
#include "GeneratorWidget.h"

#include "CommandEncoding.h"
#include "FrequencyControl.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "RunControls.h"
#include "SettingRanges.h"
#include "SliderControl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// An output's light needs no time-out: it is green from its start to its stop.
constexpr int RunIndicatorTimeout = 1000;

} // namespace

GeneratorWidget::GeneratorWidget(Protocol* sharedProtocol, int id)
    : protocol(sharedProtocol), functionId(id) {
    buildControls();
    connectControls();
}

void GeneratorWidget::buildControls() {
    auto* layout = new QVBoxLayout(this);

    // Built without a parent: adding a control to the layout makes it a direct child of this
    // window, which then owns it and lets lockControls() find it.
    frequencyControl =
        new FrequencyControl(tr("Frequency:"), SettingRanges::Generator::InitialFrequency, false);
    frequencyControl->setObjectName("frequencyControl");
    layout->addWidget(frequencyControl);
    outOfRangeLabel = new QLabel(
        tr("Out of range: the generator runs at its highest frequency, just below 1 MHz"));
    outOfRangeLabel->setObjectName("outOfRangeLabel");
    outOfRangeLabel->setWordWrap(true);
    outOfRangeLabel->hide();
    layout->addWidget(outOfRangeLabel);

    amplitudeSlider = new SliderControl(tr("Amplitude: %1 %"), SettingRanges::Generator::Amplitude);
    amplitudeSlider->setObjectName("amplitudeSlider");
    offsetSlider = new SliderControl(tr("Offset: %1 %"), SettingRanges::Generator::Offset);
    offsetSlider->setObjectName("offsetSlider");
    voltageSlider = new SliderControl(tr("Voltage: %1 V"), SettingRanges::Generator::Voltage);
    voltageSlider->setObjectName("voltageSlider");
    fixedVoltageBox = new QCheckBox(tr("Force fixed voltage"));
    for (QWidget* control :
         {static_cast<QWidget*>(amplitudeSlider), static_cast<QWidget*>(offsetSlider),
          static_cast<QWidget*>(voltageSlider), static_cast<QWidget*>(fixedVoltageBox)})
        layout->addWidget(control);

    shapeButtons = new QButtonGroup(this);
    // The button ids are the Shape values, which settings() casts back and configureShape() turns
    // into a code; the order here is just the one on screen. Checking Sine sends nothing, as
    // nothing is connected yet.
    addShapeButton(tr("Sine"), Sine)->setChecked(true);
    addShapeButton(tr("Triangle"), Triangle);
    addShapeButton(tr("Saw"), Saw);
    addShapeButton(tr("Square"), Square);
    addShapeButton(tr("Noise"), Noise);
    for (QAbstractButton* button : shapeButtons->buttons())
        layout->addWidget(button);

    runControls = new RunControls(protocol, functionId, Command::Generator::Run,
                                  RunControls::Output, RunIndicatorTimeout, this);
    runControls->placeIn(layout);
}

QRadioButton* GeneratorWidget::addShapeButton(const QString& caption, Shape shape) {
    auto* button = new QRadioButton(caption);
    shapeButtons->addButton(button, shape);
    return button;
}

void GeneratorWidget::connectControls() {
    connect(protocol, &Protocol::deviceReconnected, this, &GeneratorWidget::configureAll);
    connect(protocol, &Protocol::deviceReconnected, this, [this] { running = false; });
    connect(frequencyControl, &FrequencyControl::valueChangedDelayed, this,
            &GeneratorWidget::configureFrequency);
    connect(amplitudeSlider, &SliderControl::valueChangedDelayed, this,
            &GeneratorWidget::configureScale);
    connect(offsetSlider, &SliderControl::valueChangedDelayed, this,
            &GeneratorWidget::configureOffset);
    connect(runControls->startButton(), &QPushButton::pressed, this,
            &GeneratorWidget::startGenerator);
    connect(runControls->stopButton(), &QPushButton::pressed, this,
            &GeneratorWidget::stopGenerator);
    // Reacts to a press, not to a change of the check mark, so setChecked() in applySettings()
    // sends no command by itself.
    connect(shapeButtons, &QButtonGroup::idPressed, this, &GeneratorWidget::configureShape);
    connect(voltageSlider, &SliderControl::valueChangedDelayed, this,
            &GeneratorWidget::configureVoltage);
    connect(fixedVoltageBox, &QCheckBox::stateChanged, this, &GeneratorWidget::configureVoltage);
}

// Shape and fixed voltage are not restored: the board keeps them, as it keeps the run state.
void GeneratorWidget::configureAll() {
    configureFrequency(frequencyControl->getValue());
    configureScale(amplitudeSlider->getValue());
    configureOffset(offsetSlider->getValue());
}

void GeneratorWidget::configureFrequency(float value) {
    bool inRange = true;
    // An out-of-range value is not held back: the increment returned for it still goes out, and
    // the label tells the user.
    const quint32 increment = Encoding::Generator::phaseIncrement(value, &inRange);
    outOfRangeLabel->setVisible(!inRange);
    protocol->command(Command::Generator::PhaseIncrement, functionId, increment);
}

void GeneratorWidget::configureScale(float value) {
    protocol->command(Command::Generator::Amplitude, functionId,
                      Encoding::Generator::settingCode(value));
}

void GeneratorWidget::configureOffset(float value) {
    protocol->command(Command::Generator::Offset, functionId,
                      Encoding::Generator::settingCode(value));
}

void GeneratorWidget::configureShape(int button_id) {
    // The codes sent start at 0 where the ids start at 1: Square, id 3, goes out as 2.
    protocol->command(Command::Generator::Waveform, functionId, quint32(button_id - Sine));
}

void GeneratorWidget::configureVoltage() {
    // While the box is clear, a change of the voltage slider still sends a command, FreeVoltage
    // with 0; the slider's value goes out once the box is ticked.
    if (fixedVoltageBox->isChecked())
        protocol->command(Command::Generator::FixedVoltage, functionId,
                          Encoding::Generator::fixedVoltageCode(voltageSlider->getValue()));
    else
        protocol->command(Command::Generator::FreeVoltage, functionId, 0);
}

// The DC analysis starts the generator as the button does; the light shows either.
void GeneratorWidget::startGenerator() {
    runControls->start(Command::RunValue::Start);
    running = true;
}

void GeneratorWidget::stopGenerator() {
    runControls->stop();
    running = false;
}

GeneratorWidget::Settings GeneratorWidget::settings() const {
    // The order must match the fields of Settings, since this is aggregate initialisation. The
    // button group is exclusive and starts with Sine checked, so checkedId() names a shape.
    return {frequencyControl->getValue(),
            amplitudeSlider->getValue(),
            offsetSlider->getValue(),
            voltageSlider->getValue(),
            fixedVoltageBox->isChecked(),
            Shape(shapeButtons->checkedId()),
            running};
}

void GeneratorWidget::applySettings(const Settings& wanted) {
    // The controls are set first because configureAll() and configureVoltage() below read the
    // values from them.
    frequencyControl->setValueSilently(wanted.frequency);
    amplitudeSlider->setValueSilently(wanted.amplitude);
    offsetSlider->setValueSilently(wanted.offset);
    voltageSlider->setValueSilently(wanted.voltage);
    {
        // Without the blocker, a changed tick would call configureVoltage() at once, ahead of the
        // other settings, and the call below would repeat it.
        const QSignalBlocker blocker(fixedVoltageBox);
        fixedVoltageBox->setChecked(wanted.fixedVoltage);
    }
    if (QAbstractButton* shapeButton = shapeButtons->button(wanted.shape))
        shapeButton->setChecked(true);

    configureAll();
    configureShape(wanted.shape);
    configureVoltage();
    if (wanted.running)
        startGenerator();
    else
        stopGenerator();
}

void GeneratorWidget::lockControls(bool locked) {
    // Disabling a widget in Qt disables what is inside it too, so the direct children suffice and
    // nested widgets keep their own enabled state. Calls from code still work while locked, which
    // a sweep relies on.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setEnabled(!locked);
}

// The voltage goes out at once; the switch's state change and the control's throttled signal
// may repeat it.
void GeneratorWidget::setStaticVoltage(float value) {
    // The slider is set before the box, whose change calls configureVoltage() and so reads the
    // slider. The explicit call at the end is needed when the box was ticked already and signals
    // no change.
    voltageSlider->setValue(value);
    fixedVoltageBox->setChecked(true);
    configureVoltage();
}
