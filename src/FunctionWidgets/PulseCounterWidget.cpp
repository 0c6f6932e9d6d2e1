#include "PulseCounterWidget.h"

#include "ButtonShortcut.h"
#include "FrequencyReadout.h"
#include "OfferNotice.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "RunningIcon.h"
#include "TimerReadings.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int RunIndicatorTimeout = 1000;
constexpr int MinimumWidth = 300;

} // namespace

PulseCounterWidget::PulseCounterWidget(Protocol* sharedProtocol, int id)
    : protocol(sharedProtocol), functionId(id) {
    setMinimumWidth(MinimumWidth);
    auto* layout = new QVBoxLayout(this);
    frequencyLabel = new QLabel(tr("Frequency:"));
    startButton = new QPushButton(tr("Start"));
    stopButton = new QPushButton(tr("Stop"));
    runningIcon = new RunningIcon(RunIndicatorTimeout);
    layout->addWidget(frequencyLabel);
    layout->addWidget(startButton);
    layout->addWidget(stopButton);
    layout->addWidget(runningIcon);
    layout->addWidget(new OfferNotice(protocol->getDeviceDescription(), functionId, this));

    connect(protocol, &Protocol::binaryReceived, this, &PulseCounterWidget::displayData);
    connect(protocol, &Protocol::deviceReconnected, this, &PulseCounterWidget::configureAll);
    connect(startButton, &QPushButton::pressed, this, &PulseCounterWidget::startPWM);
    connect(stopButton, &QPushButton::pressed, this, &PulseCounterWidget::stopPWM);
    new ButtonShortcut(ButtonShortcut::Start, startButton, this);
    new ButtonShortcut(ButtonShortcut::Stop, stopButton, this);
    connect(startButton, &QPushButton::pressed, runningIcon, &RunningIcon::start);
    connect(stopButton, &QPushButton::pressed, runningIcon, &RunningIcon::stop);
}

// The instrument has no settings to restore on reconnection; the board does not count until it
// is started again, and a reading from before is no longer one.
void PulseCounterWidget::configureAll() {
    runningIcon->halt();
    frequencyLabel->setText(tr("Frequency:"));
}

void PulseCounterWidget::startPWM() {
    protocol->command(Command::PulseCounter::Run, functionId, Command::RunValue::Start);
}

void PulseCounterWidget::stopPWM() {
    protocol->command(Command::PulseCounter::Run, functionId, Command::RunValue::Stop);
}

// A payload too short for the frequency word carries no reading and is passed over.
void PulseCounterWidget::displayData() {
    const BinaryTransfer* transfer = protocol->popTransfer(functionId);
    PulseCounterReading reading;
    if (!transfer || !reading.decode(transfer->getData(), transfer->getSize()))
        return;
    const FrequencyReadout readout(reading.frequency());
    frequencyLabel->setText(tr("Frequency: %1 %2").arg(readout.number(), readout.unit()));
    emit yieldFrequency(float(reading.frequency()));
    runningIcon->ping();
}
