/*
 * Shows three lines of text about the device: connection, target and configuration. The connection
 * line follows the slots called from outside, while the other two are filled from the description
 * whenever it signals a change. A disconnect puts all three back to their initial texts.
 */
#include "StatusWidget.h"

#include "DeviceDescription.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const char* const NotConnectedText = "Device not connected";
const char* const ConnectedText = "Device connected";
const char* const NotAnsweringText = "No answer from the board on %1";
const char* const UnknownTargetText = "Device: unknown";
const char* const TargetText = "Device: %1";
const char* const DefaultConfigurationText = "Configuration: default";
const char* const ConfigurationText = "Configuration: %1";

} // namespace

// The labels are created without a parent; adding them to the layout, which is installed on this
// widget, makes them its children. The description is kept as a pointer and must not be null, as
// its signal is connected here.
StatusWidget::StatusWidget(DeviceDescription* description)
    : layout(new QVBoxLayout(this)), targetLabel(new QLabel(UnknownTargetText)),
      connectionLabel(new QLabel(NotConnectedText)),
      configurationLabel(new QLabel(DefaultConfigurationText)), deviceDescription(description) {
    layout->addWidget(connectionLabel);
    layout->addWidget(targetLabel);
    layout->addWidget(configurationLabel);
    connect(deviceDescription, &DeviceDescription::valuesChanged, this,
            &StatusWidget::deviceDescriptionChanged);
}

// Target and configuration stay as they are until the description reports its values.
void StatusWidget::deviceConnected() {
    connectionLabel->setText(ConnectedText);
}

void StatusWidget::deviceDisconnected() {
    connectionLabel->setText(NotConnectedText);
    targetLabel->setText(UnknownTargetText);
    configurationLabel->setText(DefaultConfigurationText);
}

// Both names are read afresh at each signal. An empty configuration name shows "Configuration:
// default" instead of a label with nothing after the colon.
void StatusWidget::deviceDescriptionChanged() {
    targetLabel->setText(QString(TargetText).arg(deviceDescription->targetName));
    const QString& configuration = deviceDescription->configurationName;
    configurationLabel->setText(configuration.isEmpty()
                                    ? QString(DefaultConfigurationText)
                                    : QString(ConfigurationText).arg(configuration));
}

// Replaces the connection line only: with "COM3" it reads "No answer from the board on COM3".
void StatusWidget::deviceNotAnswering(const QString& portName) {
    connectionLabel->setText(QString(NotAnsweringText).arg(portName));
}
