#include "ScopeWidget.h"

#include "Protocol.h"

ScopeWidget::ScopeWidget(Protocol* sharedProtocol, int id, DataConverter* scopeConverter)
    : protocol(sharedProtocol), functionId(id), converter(scopeConverter) {
    connect(protocol, &Protocol::binaryReceived, this, &ScopeWidget::displayData);
    connect(protocol, &Protocol::deviceReconnected, this, &ScopeWidget::configureAll);
    connect(protocol, &Protocol::commandReceived, this, &ScopeWidget::commandReceived);
}

// The controls whose settings this re-sends come with the oscilloscope's control panel.
void ScopeWidget::configureAll() {}

// The base frequency, divisor and input impedance replies are shown by the status panel, which
// comes with the oscilloscope's control panel.
void ScopeWidget::commandReceived() {}

// Captures are decoded and plotted by the oscilloscope's display, which comes with the plot.
void ScopeWidget::displayData() {}
