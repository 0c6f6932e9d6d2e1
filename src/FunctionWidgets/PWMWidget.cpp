#include "PWMWidget.h"

#include "Protocol.h"

PWMWidget::PWMWidget(Protocol* sharedProtocol, int id) : protocol(sharedProtocol), functionId(id) {
    connect(protocol, &Protocol::deviceReconnected, this, &PWMWidget::configureAll);
    connect(protocol, &Protocol::commandReceived, this, &PWMWidget::commandReceived);
}

// Frequency and duty cycle are re-sent from the controls that come with the PWM panel.
void PWMWidget::configureAll() {}

// The real output frequency is shown under the frequency control, which comes with the panel.
void PWMWidget::commandReceived() {}
