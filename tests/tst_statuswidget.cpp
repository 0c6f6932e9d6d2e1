/*
 * Checks the three status labels of a StatusWidget as one list of texts, in layout order. Each
 * test gives the widget the address of its own DeviceDescription and then drives it from two
 * sides. Names go into the description and are announced by emitting valuesChanged(), while the
 * port's state arrives through direct calls such as deviceConnected(). The expected texts show
 * which of the two may change which label.
 */
#include "DeviceDescription.h"
#include "StatusPanel.h"
#include "StatusWidget.h"

#include <QtTest>

namespace {

// Expected both before the first connection and after a disconnect, so the two states must look
// the same.
const QStringList DisconnectedTexts = {"Device not connected", "Device: unknown",
                                       "Configuration: default"};

} // namespace

class StatusWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void startsDisconnected();
    void showsDescription_data();
    void showsDescription();
    void connectingKeepsNamesUntilAnswered();
    void disconnectingForgetsNames();
    void silentPortIsNamedUntilABoardAnswers();
};

void StatusWidgetTest::startsDisconnected() {
    DeviceDescription description;
    // Set before the widget exists and never announced, so the label must still read "unknown".
    description.targetName = "stm32f042k6";
    const StatusWidget panel(&description);
    QCOMPARE(labelTextsInLayoutOrder(&panel), DisconnectedTexts);
}

void StatusWidgetTest::showsDescription_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<QString>("targetText");
    QTest::addColumn<QString>("configurationText");
    QTest::newRow("named configuration") << "stm32l072kz"
                                         << "scope + generator"
                                         << "Device: stm32l072kz"
                                         << "Configuration: scope + generator";
    QTest::newRow("default configuration") << "stm32f303re_nucleo"
                                           << ""
                                           << "Device: stm32f303re_nucleo"
                                           << "Configuration: default";
    // An announced empty name leaves "Device: " with nothing after it, not "unknown"; an empty
    // configuration does become "default".
    QTest::newRow("name not answered yet") << ""
                                           << ""
                                           << "Device: "
                                           << "Configuration: default";
}

void StatusWidgetTest::showsDescription() {
    QFETCH(QString, target);
    QFETCH(QString, configuration);
    QFETCH(QString, targetText);
    QFETCH(QString, configurationText);
    // Declared before the panel, so it is destroyed after it and the panel's pointer stays valid.
    DeviceDescription description;
    StatusWidget panel(&description);
    description.targetName = target;
    description.configurationName = configuration;
    emit description.valuesChanged();
    // The connection line follows the port, not the description.
    QCOMPARE(labelTextsInLayoutOrder(&panel),
             QStringList({"Device not connected", targetText, configurationText}));
}

void StatusWidgetTest::connectingKeepsNamesUntilAnswered() {
    DeviceDescription description;
    StatusWidget panel(&description);
    description.targetName = "stm32f042f6";
    description.configurationName = "pwm";
    emit description.valuesChanged();
    // Must change the first label only; names already shown survive it.
    panel.deviceConnected();
    QCOMPARE(labelTextsInLayoutOrder(&panel),
             QStringList({"Device connected", "Device: stm32f042f6", "Configuration: pwm"}));
}

void StatusWidgetTest::disconnectingForgetsNames() {
    DeviceDescription description;
    StatusWidget panel(&description);
    panel.deviceConnected();
    description.targetName = "stm32f042f6";
    description.configurationName = "pwm";
    emit description.valuesChanged();
    // The test leaves both names in the description, so this call alone has to bring back the
    // initial texts.
    panel.deviceDisconnected();
    QCOMPARE(labelTextsInLayoutOrder(&panel), DisconnectedTexts);
}

void StatusWidgetTest::silentPortIsNamedUntilABoardAnswers() {
    DeviceDescription description;
    StatusWidget panel(&description);
    panel.deviceConnected();
    panel.deviceNotAnswering("ttyS0");
    QCOMPARE(labelTextsInLayoutOrder(&panel),
             QStringList({"No answer from the board on ttyS0", "Device: unknown",
                          "Configuration: default"}));
    // Connecting again must replace the message that names the port.
    panel.deviceConnected();
    QCOMPARE(labelTextsInLayoutOrder(&panel).first(), QString("Device connected"));
    panel.deviceNotAnswering("/dev/ttyACM0");
    // Disconnecting straight from the unanswered state must also drop the port name.
    panel.deviceDisconnected();
    QCOMPARE(labelTextsInLayoutOrder(&panel), DisconnectedTexts);
}

// Supplies main() with the application object that widgets need before they can be built.
QTEST_MAIN(StatusWidgetTest)
#include "tst_statuswidget.moc"
