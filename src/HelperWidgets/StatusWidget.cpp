/*
 * Shows the connection state, the board's name, its configuration and a passing hint in four
 * stacked labels. The connection slots write the first line, while name and configuration are read
 * from the shared DeviceDescription whenever it signals a change. Disconnecting puts the texts
 * back to their initial state without touching the description itself.
 */
#include "StatusWidget.h"

#include "DeviceDescription.h"
#include "OutsideText.h"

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
const char* const NoPortChosenText = "Select a port first";

// Names come from the board or the user: never markup, never longer than the panel can show.
QLabel* plainLabel(const char* text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Shortens only the name, before it goes into its sentence, so the fixed wording around it is
// never cut.
QString shownName(const QString& name) {
    return OutsideText::shortened(name, OutsideText::NameLength);
}

} // namespace

// The labels start without a parent and get this widget as theirs when added to its layout. The
// description is not owned, and it must not be null, since its change slot reads it unchecked.
StatusWidget::StatusWidget(DeviceDescription* description)
    : layout(new QVBoxLayout(this)), targetLabel(plainLabel(UnknownTargetText)),
      connectionLabel(plainLabel(NotConnectedText)),
      configurationLabel(plainLabel(DefaultConfigurationText)), messageLabel(plainLabel("")),
      deviceDescription(description) {
    layout->addWidget(connectionLabel);
    layout->addWidget(targetLabel);
    layout->addWidget(configurationLabel);
    layout->addWidget(messageLabel);
    messageLabel->hide();
    connect(deviceDescription, &DeviceDescription::valuesChanged, this,
            &StatusWidget::deviceDescriptionChanged);
}

// Leaves the name and configuration as they are; those change with the description's own signal.
void StatusWidget::deviceConnected() {
    connectionLabel->setText(ConnectedText);
    messageLabel->hide();
}

void StatusWidget::deviceDisconnected() {
    connectionLabel->setText(NotConnectedText);
    messageLabel->hide();
    targetLabel->setText(UnknownTargetText);
    configurationLabel->setText(DefaultConfigurationText);
}

void StatusWidget::deviceDescriptionChanged() {
    targetLabel->setText(QString(TargetText).arg(shownName(deviceDescription->targetName)));
    const QString& configuration = deviceDescription->configurationName;
    // An empty configuration name counts as the default one, giving the same text as after a
    // disconnection.
    configurationLabel->setText(configuration.isEmpty()
                                    ? QString(DefaultConfigurationText)
                                    : QString(ConfigurationText).arg(shownName(configuration)));
}

// Replaces only the connection line, so a hint from noPortChosen() that is still showing stays.
void StatusWidget::deviceNotAnswering(const QString& portName) {
    connectionLabel->setText(QString(NotAnsweringText).arg(shownName(portName)));
}

void StatusWidget::noPortChosen() {
    messageLabel->setText(NoPortChosenText);
    messageLabel->show();
}
