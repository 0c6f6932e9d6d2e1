#include "GeneratorWidget.h"

#include "Protocol.h"

GeneratorWidget::GeneratorWidget(Protocol* sharedProtocol, int id)
    : protocol(sharedProtocol), functionId(id) {
    connect(protocol, &Protocol::deviceReconnected, this, &GeneratorWidget::configureAll);
}

// The waveform settings that this re-sends come with the generator's controls.
void GeneratorWidget::configureAll() {}
