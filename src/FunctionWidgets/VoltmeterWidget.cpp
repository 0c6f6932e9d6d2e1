#include "VoltmeterWidget.h"

#include "Protocol.h"

VoltmeterWidget::VoltmeterWidget(Protocol* sharedProtocol, int id,
                                 DataConverter* voltmeterConverter)
    : protocol(sharedProtocol), functionId(id), converter(voltmeterConverter) {
    // Unlike the other instruments the voltmeter re-sends nothing on reconnection: it is only
    // configured when the user starts it.
    connect(protocol, &Protocol::binaryReceived, this, &VoltmeterWidget::displayData);
}

void VoltmeterWidget::setGenerator(GeneratorWidget* outputGenerator) {
    generator = outputGenerator;
}

// Readings are converted and shown by the voltmeter's panel, which comes with its controls.
void VoltmeterWidget::displayData() {}
