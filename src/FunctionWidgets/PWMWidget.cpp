#include "PWMWidget.h"

#include "CommandEncoding.h"
#include "DataConverter.h"
#include "FrequencyControl.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "RunControls.h"
#include "SettingRanges.h"
#include "SliderControl.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An output's light needs no time-out: it is green from its start to its stop.
constexpr int RunIndicatorTimeout = 1000;

} // namespace

PWMWidget::PWMWidget(Protocol* sharedProtocol, int id) : protocol(sharedProtocol), functionId(id) {
    auto* layout = new QVBoxLayout(this);
    frequencyControl =
        new FrequencyControl(tr("Frequency:"), SettingRanges::PWM::InitialFrequency, true);
    frequencyControl->setObjectName("frequencyControl");
    dutyCycleSlider = new SliderControl(tr("Duty cycle: %1 %"), SettingRanges::PWM::DutyCycle);
    dutyCycleSlider->setObjectName("dutyCycleSlider");
    runControls = new RunControls(protocol, functionId, Command::PWM::Run, RunControls::Output,
                                  RunIndicatorTimeout, this);
    layout->addWidget(frequencyControl);
    layout->addWidget(dutyCycleSlider);
    runControls->placeIn(layout);

    connect(protocol, &Protocol::deviceReconnected, this, &PWMWidget::configureAll);
    connect(protocol, &Protocol::commandReceived, this, &PWMWidget::commandReceived);
    connect(frequencyControl, &FrequencyControl::valueChangedDelayed, this,
            &PWMWidget::configureFrequency);
    connect(dutyCycleSlider, &SliderControl::valueChangedDelayed, this,
            &PWMWidget::configureDutyCycle);
    connect(runControls->startButton(), &QPushButton::pressed, this, &PWMWidget::startPWM);
    connect(runControls->stopButton(), &QPushButton::pressed, this, &PWMWidget::stopPWM);
}

// The frequency control holds the board's real frequency once one was reported, so that is what
// goes out again. The run controls put the light out.
void PWMWidget::configureAll() {
    // Only the two settings are repeated; no Run command is sent, so reconnecting does not by
    // itself start the output.
    configureFrequency(frequencyControl->getValue());
    configureDutyCycle(dutyCycleSlider->getValue());
}

void PWMWidget::configureFrequency(float value) {
    protocol->command(Command::PWM::Frequency, functionId, DataConverter::convertSampleRate(value));
}

void PWMWidget::configureDutyCycle(float value) {
    protocol->command(Command::PWM::DutyCycle, functionId, Encoding::PWM::dutyTenths(value));
}

void PWMWidget::startPWM() {
    runControls->start(Command::RunValue::Start);
}

void PWMWidget::stopPWM() {
    runControls->stop();
}

// The board reports its timer clock, then the divisor it chose. A divisor of 0 describes no
// frequency and leaves the last one shown.
void PWMWidget::commandReceived() {
    const CommandRecord* reply = protocol->getLastCommand();
    // The signal carries no record, so replies meant for other function ids have to be filtered
    // out here.
    if (reply->functionId != functionId)
        return;
    // The clock alone changes nothing on screen. It stays stored for later divisors, and a divisor
    // that comes before any clock is ignored.
    if (reply->code == Reply::PWM::BaseFrequency) {
        baseClock = reply->value;
    } else if (reply->code == Reply::PWM::Divisor && baseClock > 0 && reply->value > 0) {
        // A clock of 72000000 with a divisor of 7200 shows 10000 Hz.
        frequencyControl->setRealValue(float(double(baseClock) / reply->value));
    }
}
