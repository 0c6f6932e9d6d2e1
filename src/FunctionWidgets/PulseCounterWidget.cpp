#include "PulseCounterWidget.h"

#include "Protocol.h"

PulseCounterWidget::PulseCounterWidget(Protocol* sharedProtocol, int id)
    : protocol(sharedProtocol), functionId(id) {
    connect(protocol, &Protocol::binaryReceived, this, &PulseCounterWidget::displayData);
    connect(protocol, &Protocol::deviceReconnected, this, &PulseCounterWidget::configureAll);
}

// The instrument has no settings to restore on reconnection.
void PulseCounterWidget::configureAll() {}

// Counted frequencies are shown by the instrument's panel, which comes with its controls.
void PulseCounterWidget::displayData() {}
