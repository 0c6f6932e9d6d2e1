#include "PulseCounterWidget.h"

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

} // namespace

PulseCounterWidget::PulseCounterWidget(Protocol* sharedProtocol, int id)
    : protocol(sharedProtocol), functionId(id) {
    setMinimumWidth(MinimumWidth);
    auto* layout = new QVBoxLayout(this);
    frequencyLabel = new QLabel(tr("Frequency:"));
    runControls = new RunControls(protocol, functionId, Command::PulseCounter::Run,
                                  RunControls::Input, RunIndicatorTimeout, this);
    layout->addWidget(frequencyLabel);
    runControls->placeIn(layout);

    connect(protocol, &Protocol::binaryReceived, this, &PulseCounterWidget::displayData);
    connect(protocol, &Protocol::deviceReconnected, this, &PulseCounterWidget::configureAll);
    connect(runControls->startButton(), &QPushButton::pressed, this, &PulseCounterWidget::startPWM);
    connect(runControls->stopButton(), &QPushButton::pressed, this, &PulseCounterWidget::stopPWM);
}

// The instrument has no settings to restore on reconnection; the board does not count until it
// is started again, and a reading from before is no longer one.
void PulseCounterWidget::configureAll() {
    frequencyLabel->setText(tr("Frequency:"));
}

void PulseCounterWidget::startPWM() {
    runControls->start(Command::RunValue::Start);
}

void PulseCounterWidget::stopPWM() {
    runControls->stop();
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
    runControls->light()->ping();
}
