#include "PWMInputWidget.h"

#include "FrequencyReadout.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "RunControls.h"
#include "RunningIcon.h"
#include "TimerReadings.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int RunIndicatorTimeout = 1000;
constexpr int MinimumWidth = 300;
constexpr int ResolutionDigits = 6;
constexpr int DutyFieldWidth = 3;
constexpr int DutyDecimals = 1;

} // namespace

PWMInputWidget::PWMInputWidget(Protocol* sharedProtocol, int id)
    : protocol(sharedProtocol), functionId(id) {
    setMinimumWidth(MinimumWidth);
    auto* layout = new QVBoxLayout(this);
    frequencyLabel = new QLabel(tr("Frequency:"));
    dutyLabel = new QLabel(tr("Duty cycle:"));
    runControls = new RunControls(protocol, functionId, Command::PWMInput::Run, RunControls::Input,
                                  RunIndicatorTimeout, this);
    layout->addWidget(frequencyLabel);
    layout->addWidget(dutyLabel);
    runControls->placeIn(layout);

    connect(protocol, &Protocol::binaryReceived, this, &PWMInputWidget::displayData);
    connect(protocol, &Protocol::deviceReconnected, this, &PWMInputWidget::configureAll);
    connect(runControls->startButton(), &QPushButton::pressed, this, &PWMInputWidget::startPWM);
    connect(runControls->stopButton(), &QPushButton::pressed, this, &PWMInputWidget::stopPWM);
}

// The instrument has no settings to restore on reconnection; the board does not measure until
// it is started again, and a reading from before is no longer one.
void PWMInputWidget::configureAll() {
    frequencyLabel->setText(tr("Frequency:"));
    dutyLabel->setText(tr("Duty cycle:"));
}

void PWMInputWidget::startPWM() {
    runControls->start(Command::RunValue::Start);
}

void PWMInputWidget::stopPWM() {
    runControls->stop();
}

// A payload too short for the three words carries no reading and is passed over.
void PWMInputWidget::displayData() {
    const BinaryTransfer* transfer = protocol->popTransfer(functionId);
    PWMInputReading reading;
    if (!transfer || !reading.decode(transfer->getData(), transfer->getSize()))
        return;
    if (reading.hasSignal())
        showReading(reading);
    else
        showNoSignal();
    runControls->light()->ping();
}

void PWMInputWidget::showReading(const PWMInputReading& reading) {
    const FrequencyReadout readout(reading.frequency());
    frequencyLabel->setText(
        tr("Frequency: %1 %2 \u00B1 %3")
            .arg(readout.number(), readout.unit(),
                 QString::number(readout.inUnit(reading.resolution()), 'g', ResolutionDigits)));
    dutyLabel->setText(
        tr("Duty cycle: %1 %").arg(reading.dutyPercent(), DutyFieldWidth, 'f', DutyDecimals));
    emit yieldFrequency(float(reading.frequency()));
}

// The board counted no period: no edges on the input. The board still answers, so the light
// shows that readings arrive; the frequency reported to listeners is 0 Hz.
void PWMInputWidget::showNoSignal() {
    frequencyLabel->setText(tr("Frequency: no signal"));
    dutyLabel->setText(tr("Duty cycle: no signal"));
    emit yieldFrequency(0.0f);
}
