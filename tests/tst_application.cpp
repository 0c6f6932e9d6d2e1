#include "Application.h"
#include "ButtonShortcut.h"
#include "DataConverter.h"
#include "DebugLog.h"
#include "HelpView.h"
#include "HelpWindow.h"
#include "MainWindowView.h"
#include "MessageBoxCatcher.h"
#include "PortSelection.h"
#include "ProtocolCodes.h"
#include "PseudoTerminal.h"
#include "SerialPortSource.h"
#include "ShortcutKeys.h"
#include "StatusPanel.h"
#include "StdoutCapture.h"
#include "TestStep.h"
#include "TimerState.h"
#include "WidgetFinder.h"
#include "WireFrames.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTextBrowser>
#include <QtTest>

#include <ctime>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <termios.h>
#include <unistd.h>

using namespace WireFrames;
using WidgetFinder::press;

namespace {

const QStringList& InstrumentCaptions = MainWindowView::instrumentCaptions();
const QString NotConnectedMessage = "No device connected. You won't be able to receive any data.";
// A loop spinning on a dead port takes most of a second of CPU time per second even on a loaded
// machine; an idle viewer takes about a millisecond.
constexpr double IdleCpuSeconds = 0.1;

// Runs the process as the unprivileged user "nobody" while it lives, when the test runs as the
// super-user, who opens any file whatever its mode.
class UnprivilegedUser {
public:
    // Changes the effective user id alone, so the real id stays 0 and the destructor can switch
    // back. Without super-user rights, or without a user "nobody", nothing changes and the test
    // runs with the rights it has.
    UnprivilegedUser() {
        const passwd* nobody = getpwnam("nobody");
        if (geteuid() == 0 && nobody)
            dropped = seteuid(nobody->pw_uid) == 0;
    }
    // Going on under the wrong user would distort the tests that follow, so a failed return ends
    // the whole run.
    ~UnprivilegedUser() {
        if (dropped && seteuid(0) != 0)
            qFatal("cannot return to the super-user");
    }
    // A copy would return to the super-user when it dies, while the first object is still meant to
    // hold the lower rights.
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

private:
    // True only if this object changed the user, so the destructor undoes nothing that it did not
    // do.
    bool dropped = false;
};

// The item asked for travels in the frame's 32-bit value, not in its code, which is GetItem for
// every query.
QByteArray query(unsigned char item) {
    return commandFrame(Command::Device::GetItem, FunctionId::Device, item);
}

// What the instrument windows send on every reconnection, before the name query, in function id
// order and all at their defaults: the oscilloscope's trigger level (1.5 V), position (15 %),
// sample rate (1 kHz), edges (rising) and channels (channel 1); the PWM output's frequency
// (100 Hz) and duty cycle (50 %); the generator's frequency (100 Hz), amplitude (100 %) and
// offset (0 %).
QByteArray instrumentSettings() {
    // Percentages go out in tenths here: 15 % is 150 and 50 % is 500. The amplitude's 100 % is the
    // largest 16-bit number, 65535. The ten frames make 70 bytes, and callers compare them as one
    // stream, so a new setting or another order has to be entered here at its exact place.
    return commandFrame(Command::Scope::TriggerLevel, FunctionId::Scope, 1861) +
           commandFrame(Command::Scope::TriggerPosition, FunctionId::Scope, 150) +
           commandFrame(Command::Scope::SampleRate, FunctionId::Scope, 0x03E8) +
           commandFrame(Command::Scope::TriggerEdges, FunctionId::Scope, 1) +
           commandFrame(Command::Scope::Channels, FunctionId::Scope, 1) +
           commandFrame(Command::PWM::Frequency, FunctionId::PWM, 100) +
           commandFrame(Command::PWM::DutyCycle, FunctionId::PWM, 500) +
           commandFrame(Command::Generator::PhaseIncrement, FunctionId::Generator, 429497) +
           commandFrame(Command::Generator::Amplitude, FunctionId::Generator, 65535) +
           commandFrame(Command::Generator::Offset, FunctionId::Generator, 0);
}

// The next command to the board's device function. A window's setting that goes out on a
// timer of its own (a slider's delayed value) may come between the identification queries on a
// slow machine; the board takes it independently, so it is passed over.
QByteArray nextDeviceCommand(PseudoTerminal& terminal) {
    // Bounds the loop, so a viewer that keeps sending settings makes the test fail instead of
    // hang; the last frame read is then returned and does not match the query expected.
    constexpr int MostInterleavedCommands = 16;
    // The function id is the last byte of a frame, index 6 of 7.
    constexpr int FunctionIdAt = Frame::CommandSize - 1;
    QByteArray frame;
    for (int i = 0; i < MostInterleavedCommands; ++i) {
        frame = terminal.read(Frame::CommandSize);
        // The length is tested first, so at() stays in range. A short frame means that the viewer
        // sent too little; it is returned as it is, and the caller's comparison shows it.
        if (frame.size() < Frame::CommandSize || frame.at(FunctionIdAt) == FunctionId::Device)
            break;
    }
    return frame;
}

double processCpuSeconds() {
    timespec now{};
    // This clock counts the CPU time of all the threads of the process and stands still while they
    // sleep, so the difference of two readings tells a busy loop from a waiting one. A reading of
    // 1 s and 20,000,000 ns gives 1.02.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The about or help window showing the page at url.
QWidget* pageWindow(const QString& url) {
    // Hidden windows are in this list too, so a page is found before its window was first shown.
    // Windows without a text browser are passed over, and a page that no window shows gives null.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto* browser = widget->findChild<QTextBrowser*>();
        if (browser && browser->source() == QUrl(url))
            return widget;
    }
    return nullptr;
}

// Compares the whole title and finds hidden windows as well; the instrument windows are looked up
// by the caption of their button. Returns null if no title matches.
QWidget* topLevelWindow(const QString& title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == title)
            return widget;
    }
    return nullptr;
}

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void titleAndPortList();
    void refreshListsTheSystemsPorts();
    void refreshKeepsTheChosenEntry_data();
    void refreshKeepsTheChosenEntry();
    void addedSourceIsListedLastAndOpensItsOwnEntries();
    void connectWithoutSelectedPortAsksForOne_data();
    void connectWithoutSelectedPortAsksForOne();
    void typedPortConnects_data();
    void typedPortConnects();
    void instrumentButtonsOpenTheirWindows_data();
    void instrumentButtonsOpenTheirWindows();
    void showFunctionWidgetIgnoresUnknownButtonIds();
    void connectSendsOnlyTheNameQuery();
    void connectAndDisconnectKeys();
    void connectConfiguresThePort();
    void identificationEnablesOfferedInstruments_data();
    void identificationEnablesOfferedInstruments();
    void reconnectingEnablesEveryInstrumentUntilFlagsArrive();
    void newConnectionForgetsThePreviousBoard();
    void answeringBoardIsNeverReportedSilent();
    void supplyVoltageScalesOnlyTheScopeConverter();
    void checkConnectionWarnsOnlyWhileDisconnected();
    void enterBootloaderAndNextConfiguration();
    void disconnectReleasesPortAndDetachesBoard();
    void portThatDoesNotOpen();
    void refusedPortShowsHowToGetAccess();
    void portHeldByAnotherProgramShowsNoAccessHint();
    void failedConnectWhileConnectedReleasesOldPort();
    void bytesWaitingBeforeConnectAreNeverParsed();
    void lostBoardReleasesPortAndStaysIdle_data();
    void lostBoardReleasesPortAndStaysIdle();
    void menuShowsAboutAndHelpWindows_data();
    void menuShowsAboutAndHelpWindows();
    void targetHelpFollowsTheBoard_data();
    void targetHelpFollowsTheBoard();
    // Runs the application's event loop: kept last so that nothing runs after a quit.
    void quitLeavesEventLoopAndReleasesPort_data();
    void quitLeavesEventLoopAndReleasesPort();

private:
    QPushButton* button(const QString& caption) const;
    QListWidget* portList() const;
    QStringList listedPorts() const;
    QStringList systemPortsAndSimulatedBoard() const;
    QStringList statusTexts() const;
    QStringList enabledInstruments() const;
    void selectPort(const QString& name);
    void triggerAction(const QString& text);
    // Presses "Connect" on the board's port and checks that the instruments' settings and then
    // the name query go out.
    void connectBoard(PseudoTerminal& board);
    // Plays the board's side of the identification after the name query was read.
    void answerIdentification(PseudoTerminal& board, const QByteArray& name,
                              const QByteArray& configuration, quint32 capabilities,
                              quint32 millivolts = 3300);
    // Sends a line of text and waits until the viewer has printed it, and so has taken every
    // frame sent before it.
    void waitForBoardText(PseudoTerminal& board);
    // Checks that the connected viewer has sent nothing since the board last read, and holds
    // nothing back in its controls' throttles to send later.
    void expectNothingSent();
    // Checks that the viewer holds the board's port no longer, so that nothing more can come
    // from it, and that it sent nothing before it let go. Keeps the port open in reopened.
    void expectPortReleasedSilently(QSerialPort& reopened);

    // Declared before the window, so that the terminal would outlive it even without cleanup().
    std::unique_ptr<PseudoTerminal> board;
    std::unique_ptr<Application> window;
};

// Qt Test skips the test function when a check in init() fails, so the tests can use both objects
// without testing them for null.
void ApplicationTest::init() {
    board = std::make_unique<PseudoTerminal>();
    QVERIFY2(board->isOpen(), "no pseudo-terminal available");
    window = std::make_unique<Application>();
    window->show();
}

void ApplicationTest::cleanup() {
    // The window goes first and closes its port while the terminal's other end still exists. In
    // the opposite order it would see a lost board during its own destruction.
    window.reset();
    board.reset();
}

QPushButton* ApplicationTest::button(const QString& caption) const {
    // Gives null for an unknown caption; press() then fails the test with "no such button".
    return WidgetFinder::button(window.get(), caption);
}

QListWidget* ApplicationTest::portList() const {
    return window->findChild<QListWidget*>();
}

QStringList ApplicationTest::listedPorts() const {
    QStringList listed;
    for (int row = 0; row < portList()->count(); ++row)
        listed.append(portList()->item(row)->text());
    return listed;
}

QStringList ApplicationTest::systemPortsAndSimulatedBoard() const {
    QStringList names;
    // Asks the system anew at each call, so a comparison with the list holds only as long as no
    // port comes or goes in between.
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        names.append(port.portName());
    names.append("Simulated board");
    return names;
}

QStringList ApplicationTest::statusTexts() const {
    return statusPanelTexts(window.get());
}

QStringList ApplicationTest::enabledInstruments() const {
    return MainWindowView::enabledInstruments(window.get());
}

void ApplicationTest::triggerAction(const QString& text) {
    // The search covers all actions below the window, so an entry is triggered without opening its
    // menu. The first match ends it.
    for (QAction* action : window->findChildren<QAction*>()) {
        // A menu's own action carries the menu's title: "&About" names both.
        if (action->text() == text && !action->menu()) {
            action->trigger();
            return;
        }
    }
    // This leaves only triggerAction(), so callers wrap the call in STEP() to stop as well.
    QFAIL(qPrintable("no action " + text));
}

// The name need not be one that the system reports: tests also pass a path that does not exist.
void ApplicationTest::selectPort(const QString& name) {
    selectSerialPort(*window, name);
}

// Takes the terminal as a parameter, as some tests connect to a second board. The 70 bytes of
// settings and the 7 of the query are read in one go; anything sent beyond these 77 stays for the
// next read, where a silence check finds it.
void ApplicationTest::connectBoard(PseudoTerminal& terminal) {
    selectPort(terminal.portName());
    STEP(press(button("Connect")));
    const QByteArray expected = instrumentSettings() + query(Command::Query::TargetName);
    QCOMPARE(terminal.read(expected.size()), expected);
}

// Works in lockstep: each answer makes the viewer send the next query, and reading that query
// shows that the answer was taken. The order is name, supply voltage, configuration, capabilities.
// Nothing follows the capabilities, so on return they may still be on their way, and callers wait
// for their effect with a QTRY check or waitForBoardText().
void ApplicationTest::answerIdentification(PseudoTerminal& terminal, const QByteArray& name,
                                           const QByteArray& configuration, quint32 capabilities,
                                           quint32 millivolts) {
    QVERIFY(terminal.write(textAnswer(name)));
    QCOMPARE(nextDeviceCommand(terminal), query(Command::Query::SupplyVoltage));
    QVERIFY(terminal.write(numberAnswer(millivolts)));
    QCOMPARE(nextDeviceCommand(terminal), query(Command::Query::ConfigurationName));
    QVERIFY(terminal.write(textAnswer(configuration)));
    QCOMPARE(nextDeviceCommand(terminal), query(Command::Query::Capabilities));
    QVERIFY(terminal.write(numberAnswer(capabilities)));
}

void ApplicationTest::waitForBoardText(PseudoTerminal& terminal) {
    // The capture has to start before the text is sent, or the viewer could print it to the real
    // output first.
    StdoutCapture output;
    QVERIFY(terminal.write("board text\n"));
    // Reads what has reached the file without flushing, so this passes only if the viewer flushes
    // the line itself.
    QTRY_VERIFY(output.flushedText().contains("board text"));
}

// The viewer's bytes leave in the order it sends them: a bootloader request pressed now and
// read as the very next bytes shows that nothing went before it. The board here is the test's
// own end of the line, which the request does not disturb.
void ApplicationTest::expectNothingSent() {
    QVERIFY(everyThrottleAtRest());
    STEP(press(button("Enter bootloader")));
    QCOMPARE(board->read(Frame::CommandSize),
             commandFrame(Command::Device::EnterBootloader, FunctionId::Device, 0));
}

void ApplicationTest::expectPortReleasedSilently(QSerialPort& reopened) {
    reopened.setPortName(board->portName());
    QVERIFY2(reopened.open(QIODevice::ReadWrite), qPrintable(reopened.errorString()));
    QCOMPARE(board->readFor(0), QByteArray());
}

// The state before a first connection: every instrument can be opened, and no port is selected in
// advance.
void ApplicationTest::titleAndPortList() {
    QCOMPARE(window->windowTitle(), QString("Kelvra Viewer v0.5"));
    QCOMPARE(statusTexts(),
             QStringList({"Device not connected", "Device: unknown", "Configuration: default"}));
    QCOMPARE(enabledInstruments(), InstrumentCaptions);
    QVERIFY(!portList()->currentItem());
}

void ApplicationTest::refreshListsTheSystemsPorts() {
    STEP(press(button("Refresh")));
    QCOMPARE(listedPorts(), systemPortsAndSimulatedBoard());
    QVERIFY(!portList()->currentItem());
}

void ApplicationTest::refreshKeepsTheChosenEntry_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("chosen");
    // Whether the chosen entry is the added source's, rather than an entry of the same name
    // listed before it.
    QTest::addColumn<bool>("addedEntry");
    QTest::addColumn<bool>("kept");

    QTest::newRow("still listed") << QStringList{"ttyA", "ttyB"} << QStringList{"ttyB", "ttyA"}
                                  << "ttyB" << true << true;
    QTest::newRow("gone") << QStringList{"ttyA", "ttyB"} << QStringList{"ttyA"} << "ttyB" << true
                          << false;
    // The same name from another source is another port.
    QTest::newRow("same name, other source gone")
        << QStringList{"Simulated board"} << QStringList{} << "Simulated board" << true << false;
    QTest::newRow("same name, own source stays")
        << QStringList{"Simulated board"} << QStringList{} << "Simulated board" << false << true;
}

// A port that comes or goes leaves the user's choice alone while the chosen port stays.
void ApplicationTest::refreshKeepsTheChosenEntry() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, chosen);
    QFETCH(bool, addedEntry);
    QFETCH(bool, kept);
    auto names = std::make_shared<QStringList>(before);
    window->addPortSource(std::make_unique<SerialPortSource>([names] { return *names; }));
    const QList<QListWidgetItem*> found = portList()->findItems(chosen, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    portList()->setCurrentItem(addedEntry ? found.last() : found.first());
    const int chosenRow = portList()->currentRow();

    *names = after;
    STEP(press(button("Refresh")));

    QCOMPARE(listedPorts(), systemPortsAndSimulatedBoard() + after);
    const QList<QListWidgetItem*> selected = portList()->selectedItems();
    QCOMPARE(selected.size(), kept ? 1 : 0);
    if (kept) {
        QCOMPARE(selected.first()->text(), chosen);
        if (!addedEntry)
            QCOMPARE(portList()->row(selected.first()), chosenRow);
    }
}

void ApplicationTest::addedSourceIsListedLastAndOpensItsOwnEntries() {
    const QStringList added = {"Simulated board", board->portName()};
    window->addPortSource(std::make_unique<SerialPortSource>([added] { return added; }));
    QCOMPARE(listedPorts(), systemPortsAndSimulatedBoard() + added);
    QVERIFY(!portList()->currentItem());

    MessageBoxCatcher boxes;
    portList()->setCurrentRow(portList()->count() - 2);
    STEP(press(button("Connect")));
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts().first().startsWith("Unable to connect to COM port: Simulated board\n"),
             qPrintable(boxes.texts().first()));
    QCOMPARE(statusTexts().first(), QString("Device not connected"));

    portList()->setCurrentRow(portList()->count() - 1);
    STEP(press(button("Connect")));
    const QByteArray expected = instrumentSettings() + query(Command::Query::TargetName);
    QCOMPARE(board->read(expected.size()), expected);
    QCOMPARE(statusTexts().first(), QString("Device connected"));
}

void ApplicationTest::connectAndDisconnectKeys() {
    QCOMPARE(button("Connect")->toolTip(), QString("Connect (F2)"));
    QCOMPARE(button("Disconnect")->toolTip(), QString("Disconnect (Shift+F2)"));
    selectPort(board->portName());
    // Shortcuts answer in the active window, so it has to be active before keys are sent.
    QVERIFY(showActive(window.get()));

    pressKeys(window.get(), ButtonShortcut::Connect);
    const QByteArray expected = instrumentSettings() + query(Command::Query::TargetName);
    QCOMPARE(board->read(expected.size()), expected);
    QCOMPARE(statusTexts().first(), QString("Device connected"));

    pressKeys(window.get(), ButtonShortcut::Disconnect);
    QCOMPARE(statusTexts().first(), QString("Device not connected"));
}

void ApplicationTest::connectWithoutSelectedPortAsksForOne_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("no current entry") << "none";
    // Keyboard focus makes the first entry current without selecting it, as at first start.
    QTest::newRow("list focused from the keyboard") << "focused";
    QTest::newRow("selection cleared, current entry kept") << "cleared";
}

void ApplicationTest::connectWithoutSelectedPortAsksForOne() {
    QFETCH(QString, situation);
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    if (situation == "focused") {
        portList()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(portList()->hasFocus());
    } else {
        selectPort(board->portName());
        if (situation == "cleared")
            portList()->clearSelection();
        else
            portList()->setCurrentItem(nullptr);
    }
    QCOMPARE(portList()->currentItem() != nullptr, situation != "none");
    QVERIFY(portList()->selectedItems().isEmpty());

    MessageBoxCatcher boxes;
    STEP(press(button("Connect")));
    {
        QSerialPort reopened;
        STEP(expectPortReleasedSilently(reopened));
    }
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(statusTexts(), QStringList({"Device not connected", "Device: unknown",
                                         "Configuration: default", "Select a port first"}));

    // Said until the user connects.
    STEP(connectBoard(*board));
    QCOMPARE(statusTexts().size(), 3);
}

void ApplicationTest::typedPortConnects_data() {
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("Connect") << false;
    QTest::newRow("Enter in the field") << true;
}

// A port the system does not list, such as a pseudo-terminal, is typed as its path. Typing
// takes the place of an entry chosen in the list.
void ApplicationTest::typedPortConnects() {
    QFETCH(bool, byEnter);
    auto* field = window->findChild<QLineEdit*>("portPathField");
    QVERIFY(field);
    portList()->setCurrentRow(portList()->count() - 1);
    QVERIFY(!portList()->selectedItems().isEmpty());

    QTest::keyClicks(field, board->portName());
    QVERIFY(portList()->selectedItems().isEmpty());
    if (byEnter)
        QTest::keyClick(field, Qt::Key_Return);
    else
        STEP(press(button("Connect")));

    const QByteArray expected = instrumentSettings() + query(Command::Query::TargetName);
    QCOMPARE(board->read(expected.size()), expected);
    QCOMPARE(statusTexts().first(), QString("Device connected"));

    // Choosing a listed entry clears the typed path.
    portList()->setCurrentRow(0);
    QCOMPARE(field->text(), QString());
}

void ApplicationTest::instrumentButtonsOpenTheirWindows_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("className");
    QTest::newRow("oscilloscope") << "Oscilloscope"
                                  << "ScopeWidget";
    QTest::newRow("generator") << "Generator"
                               << "GeneratorWidget";
    QTest::newRow("PWM output") << "PWM output"
                                << "PWMWidget";
    QTest::newRow("PWM input") << "PWM input"
                               << "PWMInputWidget";
    QTest::newRow("voltmeter") << "Volt meter"
                               << "VoltmeterWidget";
    QTest::newRow("pulse counter") << "Pulse counter"
                                   << "PulseCounterWidget";
}

void ApplicationTest::instrumentButtonsOpenTheirWindows() {
    QFETCH(QString, caption);
    QFETCH(QString, className);
    // The instrument windows exist from the start but are hidden, so the press has to show the
    // existing one.
    QWidget* instrument = topLevelWindow(caption);
    QVERIFY(instrument);
    QCOMPARE(instrument->metaObject()->className(), className.toLatin1());
    QVERIFY(!instrument->isVisible());

    // No board is connected, so the press also brings up a warning. The catcher takes it, as a box
    // left open would wait for a user.
    MessageBoxCatcher boxes;
    STEP(press(button(caption)));
    QVERIFY(instrument->isVisible());
    // Shows that the caption leads to its own window and opens no other.
    for (const QString& other : InstrumentCaptions) {
        if (other != caption)
            QVERIFY(!topLevelWindow(other)->isVisible());
    }
}

void ApplicationTest::showFunctionWidgetIgnoresUnknownButtonIds() {
    for (int index : {0, 7, -1}) {
        // The slot is called by name, and invokeMethod() returns false if the name or the argument
        // type no longer fits. It says nothing about what the slot did, so the windows are checked
        // afterwards.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "showFunctionWidget", Q_ARG(int, index)));
    }
    for (const QString& caption : InstrumentCaptions)
        QVERIFY(!topLevelWindow(caption)->isVisible());
}

void ApplicationTest::connectSendsOnlyTheNameQuery() {
    STEP(connectBoard(*board));
    STEP(expectNothingSent());
    // Nothing answered yet: the description is attached with an empty name.
    QCOMPARE(statusTexts(),
             QStringList({"Device connected", "Device: ", "Configuration: default"}));
    QCOMPARE(enabledInstruments(), InstrumentCaptions);
}

void ApplicationTest::connectConfiguresThePort() {
    STEP(connectBoard(*board));
    // Both ends of a pseudo-terminal share one set of line settings, so the board's side can read
    // what the viewer has set.
    termios settings{};
    QVERIFY(board->portSettings(&settings));
    QCOMPARE(cfgetispeed(&settings), speed_t(B115200));
    QCOMPARE(cfgetospeed(&settings), speed_t(B115200));
    // Eight data bits; with the three flags of the next check clear, there is no parity, one stop
    // bit and no hardware flow control.
    QCOMPARE(settings.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    // Software flow control would take the bytes 0x11 and 0x13 out of the stream as control
    // characters, although they can occur anywhere in a binary frame.
    QCOMPARE(settings.c_iflag & (IXON | IXOFF), tcflag_t(0));
}

void ApplicationTest::identificationEnablesOfferedInstruments_data() {
    QTest::addColumn<quint32>("capabilities");
    QTest::addColumn<QStringList>("enabled");
    // The frequency response needs both the generator and the oscilloscope.
    QTest::addColumn<bool>("frequencyResponse");
    QTest::newRow("oscilloscope and PWM output")
        << 0x06u << QStringList{"Oscilloscope", "PWM output"} << false;
    QTest::newRow("all six") << 0x7Eu << InstrumentCaptions << true;
    QTest::newRow("none") << 0u << QStringList() << false;
    QTest::newRow("generator and voltmeter")
        << 0x28u << QStringList{"Generator", "Volt meter"} << false;
    QTest::newRow("PWM input and pulse counter")
        << 0x50u << QStringList{"PWM input", "Pulse counter"} << false;
    QTest::newRow("oscilloscope and generator")
        << 0x22u << QStringList{"Oscilloscope", "Generator"} << true;
}

void ApplicationTest::identificationEnablesOfferedInstruments() {
    QFETCH(quint32, capabilities);
    QFETCH(QStringList, enabled);
    QFETCH(bool, frequencyResponse);
    STEP(connectBoard(*board));
    STEP(answerIdentification(*board, "stm32f303k8_nucleo", "", capabilities));
    // Flags offering all six leave the buttons as they were: the viewer prints text that the
    // board sends after them once it has taken them.
    STEP(waitForBoardText(*board));
    QCOMPARE(enabledInstruments(), enabled);
    QPushButton* frequencyResponseButton = button("Frequency response");
    QVERIFY(frequencyResponseButton != nullptr);
    QCOMPARE(frequencyResponseButton->isEnabled(), frequencyResponse);
    QCOMPARE(statusTexts(), QStringList({"Device connected", "Device: stm32f303k8_nucleo",
                                         "Configuration: default"}));
    STEP(expectNothingSent());
}

void ApplicationTest::reconnectingEnablesEveryInstrumentUntilFlagsArrive() {
    STEP(connectBoard(*board));
    STEP(answerIdentification(*board, "stm32f042k6", "scope", 0x02));
    // One instrument is left enabled, so the check after reconnecting can see the others come
    // back.
    QTRY_COMPARE(enabledInstruments(), QStringList{"Oscilloscope"});

    STEP(connectBoard(*board));
    // Checked before the second connection is answered: the flags of the first one must be gone by
    // the time its name query is sent.
    QCOMPARE(enabledInstruments(), InstrumentCaptions);
}

// Whatever answers on a new connection may be another board: nothing of the last one is shown
// for it, and a port on which nothing answers says so.
void ApplicationTest::newConnectionForgetsThePreviousBoard() {
    const QList<DataConverter*> converters = window->findChildren<DataConverter*>();
    STEP(connectBoard(*board));
    STEP(answerIdentification(*board, "stm32f042k6", "scope", 0x02, 2950));
    // 2950 mV from the board become 2.95 V at the top of the oscilloscope's scale.
    QTRY_COMPARE(converters[0]->getDestMax(), 2.95f);
    // The name and the configuration were taken before the capabilities query went out, so they
    // need no further waiting.
    QCOMPARE(statusTexts(),
             QStringList({"Device connected", "Device: stm32f042k6", "Configuration: scope"}));

    PseudoTerminal silentBoard;
    QVERIFY(silentBoard.isOpen());
    // Connect is pressed while the first board is still connected, so the port changes without a
    // disconnect in between.
    STEP(connectBoard(silentBoard));
    QCOMPARE(statusTexts(),
             QStringList({"Device connected", "Device: ", "Configuration: default"}));
    // The supply voltage belongs to the board as well, and falls back to 3.3 V until the new one
    // reports its own.
    QCOMPARE(converters[0]->getDestMax(), 3.3f);

    const QString silence = "No answer from the board on " + silentBoard.portName();
    // The viewer waits a while before it calls a board silent, so this allows 10 seconds instead
    // of the usual 5.
    QTRY_COMPARE_WITH_TIMEOUT(statusTexts().first(), silence, 10000);
    // The port stays open: the board may still answer.
    STEP(answerIdentification(silentBoard, "stm32l072kz", "", 0x7E));
    // The late answers replace the silence message with the ordinary connected status.
    QTRY_COMPARE(statusTexts(), QStringList({"Device connected", "Device: stm32l072kz",
                                             "Configuration: default"}));
}

// A board that answers at once is never reported silent later.
void ApplicationTest::answeringBoardIsNeverReportedSilent() {
    // Looked up by its object name, so renaming the timer in the window has to be followed here.
    // Watching it spares the test the wait for a message that must not appear.
    const auto* silenceWatch = window->findChild<QTimer*>("answerTimer");
    QVERIFY(silenceWatch);
    STEP(connectBoard(*board));
    QVERIFY(silenceWatch->isActive());
    STEP(answerIdentification(*board, "stm32f303k8_nucleo", "", 0x7E));
    QTRY_COMPARE(statusTexts().at(1), QString("Device: stm32f303k8_nucleo"));
    // The name has arrived by now, so the watch must have ended.
    QVERIFY(!silenceWatch->isActive());
    QCOMPARE(statusTexts().first(), QString("Device connected"));

    STEP(connectBoard(*board));
    QVERIFY(silenceWatch->isActive());
    // This time nothing has answered, so it must be the disconnect that stops the timer. Left
    // running, it would report silence on a port that is already closed.
    STEP(press(button("Disconnect")));
    QVERIFY(!silenceWatch->isActive());
}

void ApplicationTest::supplyVoltageScalesOnlyTheScopeConverter() {
    // The window owns both converters; the oscilloscope's is made first.
    const QList<DataConverter*> converters = window->findChildren<DataConverter*>();
    // The tests tell the converters apart by their position, so a third one would put the indexes
    // in doubt.
    QCOMPARE(converters.size(), 2);
    QCOMPARE(converters[0]->getDestMax(), 3.3f);

    STEP(connectBoard(*board));
    STEP(answerIdentification(*board, "stm32f042f6", "", 0x7E, 2950));
    QTRY_COMPARE(converters[0]->getDestMax(), 2.95f);
    // Read after the first converter has changed, so the new voltage had its chance to reach this
    // one too.
    QCOMPARE(converters[1]->getDestMax(), 3.3f);
}

void ApplicationTest::checkConnectionWarnsOnlyWhileDisconnected() {
    {
        // Each phase has a catcher of its own in its own block, so boxes from one phase are not
        // counted in the next.
        MessageBoxCatcher boxes;
        STEP(press(button("Oscilloscope")));
        QCOMPARE(boxes.texts(), QStringList{NotConnectedMessage});
        // The warning does not stop the window from opening.
        QVERIFY(topLevelWindow("Oscilloscope")->isVisible());
    }
    STEP(connectBoard(*board));
    {
        MessageBoxCatcher boxes;
        STEP(press(button("Generator")));
        QCOMPARE(boxes.texts(), QStringList());
        QVERIFY(topLevelWindow("Generator")->isVisible());
    }
    STEP(press(button("Disconnect")));
    {
        MessageBoxCatcher boxes;
        STEP(press(button("Oscilloscope")));
        // The window is already open from the first phase; the warning depends on the connection
        // alone.
        QCOMPARE(boxes.texts(), QStringList{NotConnectedMessage});
    }
}

void ApplicationTest::enterBootloaderAndNextConfiguration() {
    STEP(connectBoard(*board));
    STEP(answerIdentification(*board, "stm32f303re_nucleo", "", 0x7E));
    QTRY_COMPARE(statusTexts().at(1), QString("Device: stm32f303re_nucleo"));

    STEP(press(button("Enter bootloader")));
    QCOMPARE(board->read(Frame::CommandSize),
             commandFrame(Command::Device::EnterBootloader, FunctionId::Device, 0));
    QVERIFY(everyThrottleAtRest());
    QCOMPARE(statusTexts(), QStringList({"Device connected", "Device: stm32f303re_nucleo",
                                         "Configuration: default"}));

    // Read as the very next bytes, these show that nothing followed the bootloader request.
    STEP(press(button("Next configuration")));
    const QByteArray switched =
        commandFrame(Command::Device::NextConfiguration, FunctionId::Device, 0) +
        instrumentSettings() + query(Command::Query::TargetName);
    QCOMPARE(board->read(switched.size()), switched);
    STEP(answerIdentification(*board, "stm32f303re_nucleo", "generator", 0x20));
    QTRY_COMPARE(statusTexts().at(2), QString("Configuration: generator"));
    QTRY_COMPARE(enabledInstruments(), QStringList{"Generator"});
}

void ApplicationTest::disconnectReleasesPortAndDetachesBoard() {
    STEP(connectBoard(*board));
    STEP(answerIdentification(*board, "stm32l072kz", "voltmeter", 0x08));
    QTRY_COMPARE(statusTexts().at(2), QString("Configuration: voltmeter"));

    STEP(press(button("Disconnect")));
    QCOMPARE(statusTexts(),
             QStringList({"Device not connected", "Device: unknown", "Configuration: default"}));
    QCOMPARE(enabledInstruments(), InstrumentCaptions);

    STEP(press(button("Enter bootloader")));
    QVERIFY(board->write(textAnswer("ghost")));
    QSerialPort reopened;
    STEP(expectPortReleasedSilently(reopened));
    QCOMPARE(statusTexts().at(1), QString("Device: unknown"));
}

void ApplicationTest::portThatDoesNotOpen() {
    const QString missingPort = "/dev/kelvra-test-no-such-port";
    QSerialPort reference(missingPort);
    QVERIFY(!reference.open(QIODevice::ReadWrite));

    {
        MessageBoxCatcher boxes;
        selectPort(missingPort);
        STEP(press(button("Connect")));
        QCOMPARE(boxes.texts(), QStringList{"Unable to connect to COM port: " + missingPort + "\n" +
                                            reference.errorString()});
    }
    QCOMPARE(statusTexts().first(), QString("Device not connected"));

    MessageBoxCatcher warnings;
    STEP(press(button("Oscilloscope")));
    QCOMPARE(warnings.texts(), QStringList{NotConnectedMessage});
}

// A user outside the group that owns the port is told how to get in, by the group's name.
void ApplicationTest::refusedPortShowsHowToGetAccess() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Only the port's own mode refuses: the folder lets everyone through.
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ExeGroup |
                                                     QFile::ExeOther));
    const QString path = folder.filePath("ttyKelvra0");
    QFile port(path);
    QVERIFY(port.open(QIODevice::WriteOnly));
    port.close();
    // Serial ports belong to a group of their own; the super-user can give the file one.
    if (const group* serialGroup = getgrnam("dialout"); serialGroup && geteuid() == 0)
        QCOMPARE(chown(QFile::encodeName(path).constData(), uid_t(-1), serialGroup->gr_gid), 0);
    QVERIFY(QFile::setPermissions(path, QFile::Permissions()));
    const QString owner = QFileInfo(path).group();
    QVERIFY(!owner.isEmpty());

    QString reason;
    MessageBoxCatcher boxes;
    {
        UnprivilegedUser user;
        QSerialPort reference(path);
        QVERIFY(!reference.open(QIODevice::ReadWrite));
        QCOMPARE(reference.error(), QSerialPort::PermissionError);
        reason = reference.errorString();
        selectPort(path);
        STEP(press(button("Connect")));
    }
    const QString hint = QString("To get access on Linux, add your user to the group \"%1\" that "
                                 "owns %2 (sudo usermod -aG %1 $USER) and log in again.")
                             .arg(owner, path);
    QCOMPARE(boxes.texts(),
             QStringList{"Unable to connect to COM port: " + path + "\n" + reason + "\n" + hint});
    QCOMPARE(statusTexts().first(), QString("Device not connected"));
}

// The serial port library reports a port that another program holds as a permission error too;
// no group membership helps there.
void ApplicationTest::portHeldByAnotherProgramShowsNoAccessHint() {
    QSerialPort holder(board->portName());
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    QSerialPort reference(board->portName());
    QVERIFY(!reference.open(QIODevice::ReadWrite));

    MessageBoxCatcher boxes;
    selectPort(board->portName());
    STEP(press(button("Connect")));
    QCOMPARE(boxes.texts(), QStringList{"Unable to connect to COM port: " + board->portName() +
                                        "\n" + reference.errorString()});
}

void ApplicationTest::failedConnectWhileConnectedReleasesOldPort() {
    STEP(connectBoard(*board));
    STEP(answerIdentification(*board, "stm32f042f6", "", 0x7E));
    QTRY_COMPARE(statusTexts().at(1), QString("Device: stm32f042f6"));

    MessageBoxCatcher boxes;
    selectPort("/dev/kelvra-test-no-such-port");
    STEP(press(button("Connect")));
    QCOMPARE(boxes.texts().size(), 1);
    QCOMPARE(statusTexts(),
             QStringList({"Device not connected", "Device: unknown", "Configuration: default"}));

    STEP(press(button("Enter bootloader")));
    QSerialPort reopened;
    STEP(expectPortReleasedSilently(reopened));
}

void ApplicationTest::bytesWaitingBeforeConnectAreNeverParsed() {
    // Text, a name answer and the start of a frame cut off: parsed, each would show.
    const QByteArray stale =
        "stale text\n" + textAnswer("stale_board") + QByteArray("\xFF\x00\x09", 3);
    QVERIFY(board->write(stale));
    // The bytes must be waiting at the port before it is opened, or they would count as an answer
    // to the new connection.
    QVERIFY(board->waitForBytesAtPort());

    StdoutCapture output;
    STEP(connectBoard(*board));
    STEP(answerIdentification(*board, "stm32f042k6", "", 0x7E));
    QTRY_COMPARE(statusTexts().at(1), QString("Device: stm32f042k6"));
    // Ends the capture before the checks, so that a failure message reaches the real output.
    const QByteArray printed = output.restore();

    // The viewer reports how many bytes it threw away: 11 of text, 16 of the name answer and 3 of
    // the cut header, so 30.
    QVERIFY2(printed.contains("Dummy data: " + QByteArray::number(stale.size()) + "\n"), printed);
    QVERIFY2(!printed.contains("stale"), printed);
}

void ApplicationTest::lostBoardReleasesPortAndStaysIdle_data() {
    QTest::addColumn<bool>("whileWaiting");
    // The system reports the lost other end differently depending on whether the port was
    // being watched at that moment: a dead read (end of file) or an I/O error.
    QTest::newRow("unplugged while the viewer waits") << true;
    QTest::newRow("unplugged while the viewer is busy") << false;
}

void ApplicationTest::lostBoardReleasesPortAndStaysIdle() {
    QFETCH(bool, whileWaiting);
    DebugLog log;
    MessageBoxCatcher boxes;
    STEP(connectBoard(*board));
    if (whileWaiting) {
        // Closed from the event loop that the wait below runs, while the viewer waits in it.
        QTimer::singleShot(0, this, [this] { board->closeMaster(); });
    } else {
        board->closeMaster();
    }
    QTRY_COMPARE(statusTexts(), QStringList({"Device not connected", "Device: unknown",
                                             "Configuration: default"}));
    QCOMPARE(log.count("Port lost: "), 1);

    // A plain event loop, as the program runs: waiting helpers that sleep between passes would
    // hide a busy loop.
    QEventLoop idle;
    QTimer::singleShot(1000, &idle, &QEventLoop::quit);
    const double cpuBefore = processCpuSeconds();
    idle.exec();
    const double cpuSpent = processCpuSeconds() - cpuBefore;
    QVERIFY2(cpuSpent < IdleCpuSeconds,
             qPrintable(QString("busy for %1 s of CPU time").arg(cpuSpent)));

    // The lost board itself shows no box; the warning of a disconnected viewer does.
    STEP(press(button("Oscilloscope")));
    QCOMPARE(boxes.texts(), QStringList{NotConnectedMessage});

    PseudoTerminal newBoard;
    QVERIFY(newBoard.isOpen());
    STEP(connectBoard(newBoard));
    STEP(answerIdentification(newBoard, "stm32f303k8_nucleo", "", 0x02));
    QTRY_COMPARE(statusTexts(), QStringList({"Device connected", "Device: stm32f303k8_nucleo",
                                             "Configuration: default"}));
}

void ApplicationTest::menuShowsAboutAndHelpWindows_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("page");
    QTest::newRow("help") << "&Help"
                          << "HelpWindow"
                          << "qrc:/help/help.html";
    QTest::newRow("target help") << "&Target help"
                                 << "HelpWindow"
                                 << "qrc:/help/help_targets.html";
    QTest::newRow("about") << "&About"
                           << "AboutWindow"
                           << "qrc:/about.html";
}

void ApplicationTest::menuShowsAboutAndHelpWindows() {
    QFETCH(QString, action);
    QFETCH(QString, className);
    QFETCH(QString, page);
    // The window is found by its page while still hidden. Help and target help share a class, so
    // the page is what tells them apart.
    QWidget* shown = pageWindow(page);
    QVERIFY(shown);
    QCOMPARE(shown->metaObject()->className(), className.toLatin1());
    QVERIFY(!shown->isVisible());
    STEP(triggerAction(action));
    QVERIFY(shown->isVisible());
}

void ApplicationTest::targetHelpFollowsTheBoard_data() {
    QTest::addColumn<QString>("target");
    for (const char* target : {"stm32f042f6", "stm32f042k6", "stm32f303k8_nucleo",
                               "stm32f303re_nucleo", "stm32l072kz", "simulated_board"})
        QTest::newRow(target) << target;
}

void ApplicationTest::targetHelpFollowsTheBoard() {
    QFETCH(QString, target);
    QWidget* targetHelp = pageWindow("qrc:/help/help_targets.html");
    QVERIFY(targetHelp);
    STEP(triggerAction("&Target help"));
    const QScrollBar* scroll = targetHelp->findChild<QTextBrowser*>()->verticalScrollBar();
    // Starts at the top of the page, so the later positions come from the board's name.
    QCOMPARE(scroll->value(), 0);

    STEP(connectBoard(*board));
    STEP(answerIdentification(*board, target.toUtf8(), "", 0x02));
    // The capabilities are the last answer, so once they show, the name was taken long before and
    // the scroll position can be read directly.
    QTRY_COMPARE(enabledInstruments(), QStringList{"Oscilloscope"});
    // Tested apart from showsSection(), so that a page which did not move at all is noticed.
    QVERIFY(scroll->value() > 0);
    QVERIFY(showsSection(*targetHelp, target));
    const int boardSection = scroll->value();

    STEP(connectBoard(*board));
    STEP(answerIdentification(*board, "board_without_section", "", 0x7E));
    QTRY_COMPARE(statusTexts().at(1), QString("Device: board_without_section"));
    // A board that the page does not describe leaves the reader where they were instead of jumping
    // back to the top.
    QCOMPARE(scroll->value(), boardSection);
}

void ApplicationTest::quitLeavesEventLoopAndReleasesPort_data() {
    QTest::addColumn<bool>("byExitAction");
    QTest::newRow("E&xit") << true;
    QTest::newRow("window closed") << false;
}

void ApplicationTest::quitLeavesEventLoopAndReleasesPort() {
    QFETCH(bool, byExitAction);
    STEP(connectBoard(*board));
    // The guarded pointers turn null when their window is destroyed, so they can be tested after
    // the loop has ended. They have to be taken now, while the windows can still be found.
    const QPointer<QWidget> pwmOutput = topLevelWindow("PWM output");
    const QPointer<QWidget> pwmInput = topLevelWindow("PWM input");
    const QPointer<QWidget> voltmeter = topLevelWindow("Volt meter");
    const QPointer<QWidget> scope = topLevelWindow("Oscilloscope");

    // The delay of 0 lets this run once exec() has started; a quit requested before that would
    // have no loop to end.
    QTimer::singleShot(0, window.get(), [this, byExitAction] {
        // STEP() returns from the lambda alone; if the action is missing, the loop goes on until
        // the time limit below ends it.
        if (byExitAction)
            STEP(triggerAction("E&xit"));
        else
            window->close();
    });
    // Ends a loop that the window failed to leave, so that the failure shows.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    // The exit code tells the two endings apart: 0 is a regular quit, 1 comes from the time limit.
    QCOMPARE(QApplication::exec(), 0);

    // These three windows are destroyed on the way out, while the oscilloscope's is still there
    // when the loop returns.
    QVERIFY(pwmOutput.isNull());
    QVERIFY(pwmInput.isNull());
    QVERIFY(voltmeter.isNull());
    QVERIFY(!scope.isNull());
    // The main window object still exists here, so the port must have been released by quitting
    // and not by a destructor.
    QSerialPort reopened(board->portName());
    QVERIFY2(reopened.open(QIODevice::ReadWrite), qPrintable(reopened.errorString()));
}

// Supplies main() with the application object that widgets need. The moc file has to be included
// at the end because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ApplicationTest)
#include "tst_application.moc"
