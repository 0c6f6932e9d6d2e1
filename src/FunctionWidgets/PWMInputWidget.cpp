#include "PWMInputWidget.h"

#include "Protocol.h"

PWMInputWidget::PWMInputWidget(Protocol* sharedProtocol, int id)
    : protocol(sharedProtocol), functionId(id) {
    connect(protocol, &Protocol::binaryReceived, this, &PWMInputWidget::displayData);
    connect(protocol, &Protocol::deviceReconnected, this, &PWMInputWidget::configureAll);
}

// The instrument has no settings to restore on reconnection.
void PWMInputWidget::configureAll() {}

// Period and pulse width are shown by the instrument's panel, which comes with its controls.
void PWMInputWidget::displayData() {}
