/*
 * Drives a StatusWidget through its connection calls and through the valuesChanged() signal of a
 * DeviceDescription, then compares the texts its labels show. The connection line and the two name
 * lines are fed separately, so several tests change one source and check what happens to the other
 * lines. Each test builds its own description before the panel that receives a pointer to it, so
 * the panel is destroyed first. The last two tests send awkward names through a shared helper that
 * covers all three lines.
 */
#include "DeviceDescription.h"
#include "StatusPanel.h"
#include "StatusWidget.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QtTest>

namespace {

// In layout order: connection, device, configuration. The tests compare whole lists, so a
// reordered row fails as well as a changed text.
const QStringList DisconnectedTexts = {"Device not connected", "Device: unknown",
                                       "Configuration: default"};

// Selects which of the three displayed names a table row exercises.
enum class Name { Target, Configuration, Port };

// Shows the name where it belongs and returns the label that shows it.
QLabel* showName(StatusWidget* panel, DeviceDescription* description, Name where,
                 const QString& name) {
    // These rows must match the panel's layout order, the same order DisconnectedTexts relies on.
    const int row = where == Name::Port ? 0 : where == Name::Target ? 1 : 2;
    if (where == Name::Port) {
        // The port name is not part of the description; it reaches the panel as the argument of
        // this call.
        panel->deviceNotAnswering(name);
    } else {
        (where == Name::Target ? description->targetName : description->configurationName) = name;
        // Assigning the field is followed by the signal, which makes the panel read the names
        // again.
        emit description->valuesChanged();
    }
    // Yields null if the widget in that row is not a QLabel.
    return qobject_cast<QLabel*>(static_cast<QWidget*>(panel)->layout()->itemAt(row)->widget());
}

} // namespace

// Lets Name be a test table column. The macro has to stand at global scope, hence after the
// unnamed namespace, and before the first addColumn<Name>().
Q_DECLARE_METATYPE(Name)

class StatusWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void startsDisconnected();
    void showsDescription_data();
    void showsDescription();
    void connectingKeepsNamesUntilAnswered();
    void disconnectingForgetsNames();
    void silentPortIsNamedUntilABoardAnswers();
    void markupInANameIsShownAsItsCharacters_data();
    void markupInANameIsShownAsItsCharacters();
    void longNamesAreShortenedVisibly_data();
    void longNamesAreShortenedVisibly();
};

void StatusWidgetTest::startsDisconnected() {
    DeviceDescription description;
    // Set before the panel exists and never signalled, so the panel must still show the device as
    // unknown.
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
    // An empty target leaves nothing after the caption, while an empty configuration reads
    // "default". "unknown" is kept for the state without a device.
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
    // Only the first line may change here: the names arrived before the connection was reported
    // and must survive it.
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
    // The test emits no valuesChanged() after this, so the call itself has to bring back the
    // default texts.
    panel.deviceDisconnected();
    QCOMPARE(labelTextsInLayoutOrder(&panel), DisconnectedTexts);
}

void StatusWidgetTest::silentPortIsNamedUntilABoardAnswers() {
    DeviceDescription description;
    StatusWidget panel(&description);
    panel.deviceConnected();
    // Replaces "Device connected" on the first line, so the latest call decides what that line
    // says.
    panel.deviceNotAnswering("ttyS0");
    QCOMPARE(labelTextsInLayoutOrder(&panel),
             QStringList({"No answer from the board on ttyS0", "Device: unknown",
                          "Configuration: default"}));
    panel.deviceConnected();
    QCOMPARE(labelTextsInLayoutOrder(&panel).first(), QString("Device connected"));
    panel.deviceNotAnswering("/dev/ttyACM0");
    // Disconnecting must also remove the port named by the call before, not just a "Device
    // connected" text.
    panel.deviceDisconnected();
    QCOMPARE(labelTextsInLayoutOrder(&panel), DisconnectedTexts);
}

// Also supplies the rows for longNamesAreShortenedVisibly(), so a name added here is tested for
// both markup and length.
void StatusWidgetTest::markupInANameIsShownAsItsCharacters_data() {
    QTest::addColumn<Name>("where");
    QTest::addColumn<QString>("caption");
    QTest::newRow("target") << Name::Target << "Device: %1";
    QTest::newRow("configuration") << Name::Configuration << "Configuration: %1";
    QTest::newRow("port") << Name::Port << "No answer from the board on %1";
}

// A name is the board's, not the panel's: rendered as rich text, an image tag in it would
// make the panel load whatever file it names.
void StatusWidgetTest::markupInANameIsShownAsItsCharacters() {
    QFETCH(Name, where);
    QFETCH(QString, caption);
    // At 20 characters the name stays below the 40 that the long name test permits, so it is
    // expected in full.
    const QString name = "<i></i><img src=\"x\">";
    DeviceDescription description;
    StatusWidget panel(&description);
    panel.show();
    QLabel* label = showName(&panel, &description, where, name);
    QCOMPARE(label->text(), caption.arg(name));
    // QLabel::text() returns the string as set, however it is drawn, so the text comparison alone
    // would not notice markup being rendered. The format and the width below do.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // Rendered as markup the tags would take no room at all.
    QVERIFY(label->sizeHint().width() >=
            QFontMetrics(label->font()).horizontalAdvance(caption.arg(name)));
}

void StatusWidgetTest::longNamesAreShortenedVisibly_data() {
    markupInANameIsShownAsItsCharacters_data();
}

void StatusWidgetTest::longNamesAreShortenedVisibly() {
    QFETCH(Name, where);
    QFETCH(QString, caption);
    DeviceDescription description;
    StatusWidget panel(&description);
    // 10000 characters plus a second line, far beyond what the panel's one line may show.
    const QString longName = QString("stm32").repeated(2000) + "\nsecond line";
    const QString shown = showName(&panel, &description, where, longName)->text();
    // Filling %1 with an empty string leaves the bare caption, such as "Device: ", so the limit
    // below counts the name alone.
    const QString prefix = caption.arg(QString());
    QVERIFY2(shown.startsWith(prefix + "stm32stm32"), qPrintable(shown));
    // The 40 characters include the closing ellipsis: after the 8 characters of "Device: " the
    // whole text may have at most 48.
    QVERIFY2(shown.size() <= prefix.size() + 40, qPrintable(shown));
    // U+2026 is the ellipsis; it shows the reader that part of the name was cut.
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));

    // A short name keeps every character, a line break shown as a space so that it stays on the
    // panel's one line.
    QCOMPARE(showName(&panel, &description, where, "pwm\ngen")->text(), caption.arg("pwm gen"));
}

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(StatusWidgetTest)
#include "tst_statuswidget.moc"
