/*
 * Sends key events to small windows and counts what the bound buttons do, to pin down when a
 * shortcut reaches its button and when a field holds it back. The key tests build a fresh window,
 * create a signal spy and then send the shortcut key, so no press carries over from one test to
 * the next. Keys typed into an editable field block the shortcut until the focus moves on or,
 * outside the text edit, Return takes the value.
 */
#include "ButtonShortcut.h"
#include "ShortcutKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A window with a button and a check box bound to keys, and every kind of field that can hold
// the keyboard focus.
struct ShortcutWindow {
    // The member initialisers have created the widgets without a parent by the time this body
    // runs. Adding them to the layout makes them children of the window, which deletes them when
    // the struct goes.
    ShortcutWindow() {
        auto* column = new QVBoxLayout(&window);
        for (QWidget* widget : std::initializer_list<QWidget*>{
                 start, single, lineEdit, readOnlyLineEdit, spinBox, comboBox, textEdit}) {
            column->addWidget(widget);
        }
        readOnlyLineEdit->setReadOnly(true);
        comboBox->setEditable(true);
        new ButtonShortcut(ButtonShortcut::Start, start, &window);
        new ButtonShortcut(ButtonShortcut::Single, single, &window);
    }

    QWidget window;
    QPushButton* start = new QPushButton("&Start");
    QCheckBox* single = new QCheckBox("Single");
    QLineEdit* lineEdit = new QLineEdit;
    QLineEdit* readOnlyLineEdit = new QLineEdit;
    QSpinBox* spinBox = new QSpinBox;
    QComboBox* comboBox = new QComboBox;
    QTextEdit* textEdit = new QTextEdit;
};

// Gives null for a name that is not in the table, so the names in the data rows must match these
// keys exactly.
QWidget* field(ShortcutWindow& window, const QString& name) {
    const QHash<QString, QWidget*> fields{{"line edit", window.lineEdit},
                                          {"read-only line edit", window.readOnlyLineEdit},
                                          {"spin box", window.spinBox},
                                          {"editable combo box", window.comboBox},
                                          {"text edit", window.textEdit}};
    return fields.value(name);
}

} // namespace

class TestButtonShortcut : public QObject {
    Q_OBJECT

private slots:
    void tooltipNamesTheKeys();
    void keyPressesTheButton_data();
    void keyPressesTheButton();
    void leavingTheFieldEndsTyping();
    void keyTogglesACheckBox();
    void disabledButtonStaysUnpressed();
    void worksFromAFloatingPanel();
};

void TestButtonShortcut::tooltipNamesTheKeys() {
    ShortcutWindow window;
    // The button's text is "&Start"; the mnemonic mark must not show up in the tooltip made from
    // it.
    QCOMPARE(window.start->toolTip(), QString("Start (F5)"));
    QCOMPARE(window.single->toolTip(), QString("Single (F6)"));

    auto* stop = new QPushButton("Stop", &window.window);
    // Set before the shortcut is created: the key is then appended to this text, where a button
    // without a tooltip gets its own label instead.
    stop->setToolTip("Stop the acquisition");
    new ButtonShortcut(ButtonShortcut::Stop, stop, &window.window);
    QCOMPARE(stop->toolTip(), QString("Stop the acquisition (Shift+F5)"));
}

void TestButtonShortcut::keyPressesTheButton_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("typed");
    // 1 when F5 gets through to the button, 0 when the field holds it back.
    QTest::addColumn<int>("presses");

    QTest::newRow("line edit, nothing typed") << "line edit"
                                              << "" << 1;
    QTest::newRow("line edit, typing") << "line edit"
                                       << "1.2" << 0;
    QTest::newRow("line edit, value taken with Return") << "line edit"
                                                        << "1.2\r" << 1;
    // A read-only field takes no text, so the same keys that block F5 in the editable line edit
    // leave it working here.
    QTest::newRow("read-only line edit, typing") << "read-only line edit"
                                                 << "1.2" << 1;
    QTest::newRow("spin box, typing") << "spin box"
                                      << "7" << 0;
    QTest::newRow("spin box, value taken with Return") << "spin box"
                                                       << "7\r" << 1;
    QTest::newRow("editable combo box, typing") << "editable combo box"
                                                << "x" << 0;
    QTest::newRow("text edit, typing") << "text edit"
                                       << "x" << 0;
    // Return is one more line in a text of several.
    QTest::newRow("text edit, typing on a new line") << "text edit"
                                                     << "x\r" << 0;
    // The field is empty, so Backspace removes nothing; the key press alone has to count as
    // typing, not a change of the text.
    QTest::newRow("line edit, deleting") << "line edit"
                                         << "\b" << 0;
}

// Only a field that is being typed into holds the shortcut back; a field that merely has the
// focus (as a field often does when a window opens) does not.
void TestButtonShortcut::keyPressesTheButton() {
    QFETCH(QString, focus);
    QFETCH(QString, typed);
    QFETCH(int, presses);

    ShortcutWindow window;
    QVERIFY(showActive(&window.window));
    QWidget* target = field(window, focus);
    // Fails for a null or unfocused target before any key is sent; without the focus the rows
    // would not test typing at all.
    QVERIFY(focusOn(target));
    for (QChar c : typed) {
        if (c == '\r') {
            QTest::keyClick(target, Qt::Key_Return);
        } else if (c == '\b') {
            QTest::keyClick(target, Qt::Key_Backspace);
        } else {
            QTest::keyClick(target, c.toLatin1());
        }
    }
    // Created after the typing, so only a press caused by F5 is counted.
    QSignalSpy pressed(window.start, &QPushButton::pressed);

    // Sent to the field and not to the button, so a press can only come about through the
    // shortcut.
    QTest::keyClick(target, Qt::Key_F5);

    QCOMPARE(pressed.size(), presses);
}

// Typing ends when the field loses the focus.
void TestButtonShortcut::leavingTheFieldEndsTyping() {
    ShortcutWindow window;
    QVERIFY(showActive(&window.window));
    QVERIFY(focusOn(window.lineEdit));
    QTest::keyClicks(window.lineEdit, "1.2");
    QSignalSpy pressed(window.start, &QPushButton::pressed);
    QTest::keyClick(window.lineEdit, Qt::Key_F5);
    // Shows that the field really was blocking; without this, the presses below would prove
    // nothing about leaving it.
    QCOMPARE(pressed.size(), 0);

    QVERIFY(focusOn(window.spinBox));
    QTest::keyClick(window.spinBox, Qt::Key_F5);
    // The spy keeps adding up: 0 while typing, 1 from the spin box, 2 after the return to the line
    // edit.
    QCOMPARE(pressed.size(), 1);

    // Back in the first field, which still holds the typed text: nothing typed since.
    QVERIFY(focusOn(window.lineEdit));
    QTest::keyClick(window.lineEdit, Qt::Key_F5);
    QCOMPARE(pressed.size(), 2);
}

void TestButtonShortcut::keyTogglesACheckBox() {
    ShortcutWindow window;
    QVERIFY(showActive(&window.window));
    QSignalSpy changed(window.single, &QCheckBox::stateChanged);

    QTest::keyClick(&window.window, Qt::Key_F6);
    QVERIFY(window.single->isChecked());
    QTest::keyClick(&window.window, Qt::Key_F6);

    QVERIFY(!window.single->isChecked());
    // The state alone would not tell one toggle per key from three; two changes for two keys do.
    QCOMPARE(changed.size(), 2);
}

void TestButtonShortcut::disabledButtonStaysUnpressed() {
    ShortcutWindow window;
    QVERIFY(showActive(&window.window));
    // Disabled after the shortcut was made, so the button's state at the time of the key has to
    // decide, not the state at creation.
    window.start->setEnabled(false);
    QSignalSpy pressed(window.start, &QPushButton::pressed);

    QTest::keyClick(&window.window, Qt::Key_F5);

    QCOMPARE(pressed.size(), 0);
}

// A panel of a main window that the user has floated is a window of its own; the keys of the
// main window's buttons still work there, and the panel's buttons work from the main window.
void TestButtonShortcut::worksFromAFloatingPanel() {
    QMainWindow window;
    window.setCentralWidget(new QLineEdit);
    auto* panel = new QDockWidget("Control", &window);
    auto* start = new QPushButton("Start");
    panel->setWidget(start);
    window.addDockWidget(Qt::RightDockWidgetArea, panel);
    new ButtonShortcut(ButtonShortcut::Start, start, &window);
    window.show();
    // Floated only after the shortcut exists, so the binding has to outlast the panel turning into
    // a separate window.
    panel->setFloating(true);
    QSignalSpy pressed(start, &QPushButton::pressed);

    panel->activateWindow();
    // Activation is asynchronous, and a key sent before it completes would be tried against the
    // wrong active window.
    QVERIFY(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(panel, Qt::Key_F5);
    QCOMPARE(pressed.size(), 1);

    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Takes the focus from the central line edit, so the key goes to a main window with no field
    // in between.
    window.centralWidget()->clearFocus();
    QTest::keyClick(&window, Qt::Key_F5);
    QCOMPARE(pressed.size(), 2);
}

// Widgets need a QApplication, which the guiless variant of this macro does not create.
QTEST_MAIN(TestButtonShortcut)
#include "tst_buttonshortcut.moc"
