// Saved setups through the main window: its File menu, its status bar, a board played by the
// test on a pseudo-terminal, and the simulated board program.

#include "Application.h"
#include "BoardProgram.h"
#include "CommandEncoding.h"
#include "ControlEntry.h"
#include "FileAnswers.h"
#include "MessageBoxCatcher.h"
#include "PortSelection.h"
#include "ProtocolCodes.h"
#include "PseudoTerminal.h"
#include "SetupFile.h"
#include "TestStep.h"
#include "WidgetFinder.h"

#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Both times are upper limits for waiting, not fixed delays: a wait ends as soon as its condition
// holds. The longer one is for the board program, which has to identify itself and measure in real
// time.
constexpr int BoardTimeoutMs = 20000;
constexpr int FramesTimeoutMs = 5000;

// A teacher's exercise: two windows and a few settings.
const QByteArray Exercise = R"({
    "format": "kelvra-viewer-setup",
    "version": "1.0",
    "windows": ["generator", "voltmeter"],
    "generator": {"shape": "square", "frequency": 2000, "amplitude": 50},
    "voltmeter": {"samples": 10}
})";

using Commands = QMap<QPair<int, int>, quint32>;

// Takes a command frame apart: bytes 1 to 4 are the value, lowest byte first, byte 5 is the
// command's code and byte 6 the function. The bytes 0A 00 00 00 thus give 10. Inserting under a
// key already present replaces the value, so the map ends up with the last one sent.
void addCommand(Commands& commands, const QByteArray& frame) {
    const auto* bytes = reinterpret_cast<const uchar*>(frame.constData());
    // Unsigned bytes keep values above 127 from turning negative, and the top byte is widened
    // before its shift because a set bit 31 would not fit an int.
    const quint32 value = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | quint32(bytes[4]) << 24;
    commands.insert({bytes[6], bytes[5]}, value);
}

// The board's side: the last value of each command until the one the test waits for arrives.
Commands commandsUntil(PseudoTerminal& board, int functionId, char code, quint32 value) {
    Commands commands;
    for (;;) {
        // A read that times out gives too few bytes and ends the loop with what has come so far.
        // The caller's comparison then fails, where an endless wait would hang the run. Frames are
        // cut by size alone, so reading must start at a frame boundary.
        const QByteArray frame = board.read(Frame::CommandSize, FramesTimeoutMs);
        if (frame.size() < Frame::CommandSize)
            return commands;
        addCommand(commands, frame);
        // The value is checked as well as the code, since a control's initial value may arrive
        // first under the same code. Just the frame with the awaited value ends the wait.
        if (frame.at(5) == code && frame.at(6) == functionId &&
            commands.value({functionId, code}) == value)
            return commands;
    }
}

// Relies on the File menu being the first in the bar; fileMenuOffersSetups() checks that it is. An
// empty bar gives a null pointer.
QAction* fileAction(const QMainWindow& window, const QString& text) {
    const QList<QAction*> menus = window.menuBar()->actions();
    return menus.isEmpty() ? nullptr : WidgetFinder::action(menus.first()->menu(), text);
}

// True means that the file was opened and took the full number of bytes; it is closed when the
// function returns, so a setup can be opened from it right away.
bool writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QWidget* windowTitled(const QString& title) {
    // Searches the whole application and finds hidden windows too, which is how the tests can ask
    // for a window before a setup has opened it.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowTitle() == title)
            return window;
    }
    return nullptr;
}

// A missing window, control or line edit gives an empty text rather than a null pointer, so a
// comparison such as the one with "100.0" fails with a readable message.
QString fieldOf(const QString& windowTitle, const char* control) {
    const QWidget* window = windowTitled(windowTitle);
    const QWidget* found = window ? window->findChild<QWidget*>(control) : nullptr;
    const QLineEdit* field = found ? found->findChild<QLineEdit*>() : nullptr;
    return field ? field->text() : QString();
}

QLabel* labelStartingWith(const QWidget* window, const QString& prefix) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().startsWith(prefix))
            return label;
    }
    return nullptr;
}

} // namespace

// Qt Test calls init() and cleanup() around each test and each data row, so a viewer with its
// initial settings is built every time. The folder outlives them: rows that use the same file name
// overwrite the file of the row before.
class TestSetupsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fileMenuOffersSetups();
    void setupOpenedBeforeConnectionWaitsForTheBoard();
    void leftOutAndHeldSettingsAreSaid();
    void damagedSetupChangesNothing_data();
    void damagedSetupChangesNothing();
    void savedSetupHoldsTheOpenWindows();
    void setupDrivesTheSimulatedBoard();

private:
    void openSetup(const QString& fileName);
    void connectTo(const QString& port);

    QTemporaryDir folder;
    // Held by pointer so that it can be destroyed between two tests and not just together with the
    // test object.
    std::unique_ptr<Application> window;
};

void TestSetupsEndToEnd::init() {
    QVERIFY(folder.isValid());
    window = std::make_unique<Application>();
    window->show();
}

void TestSetupsEndToEnd::cleanup() {
    // The old windows must be gone before the next init(), because windowTitled() looks through
    // the whole application and could find one of theirs.
    window.reset();
}

void TestSetupsEndToEnd::openSetup(const QString& fileName) {
    FileAnswers answers;
    // The answer is queued before the menu entry is triggered, as the file dialog is asked for
    // during the trigger. No answer left over afterwards proves that the dialog was really
    // requested. A failed check returns from this function alone, which is why the tests call it
    // through STEP.
    answers.choose(fileName);
    QAction* open = fileAction(*window, "&Open setup…");
    QVERIFY(open);
    open->trigger();
    QCOMPARE(answers.unanswered(), 0);
}

void TestSetupsEndToEnd::connectTo(const QString& port) {
    // The port has to be chosen first, since pressing Connect uses the selection.
    selectSerialPort(*window, port);
    QVERIFY(WidgetFinder::press(window.get(), "Connect"));
}

// The menu keeps its exit and offers the setups above it.
void TestSetupsEndToEnd::fileMenuOffersSetups() {
    const QList<QAction*> menus = window->menuBar()->actions();
    QVERIFY(!menus.isEmpty());
    QCOMPARE(menus.first()->text(), QString("&File"));
    QStringList entries;
    // Separators have no text worth comparing, so they become "-"; one comparison then covers the
    // entries, their order and the dividing line.
    for (const QAction* action : menus.first()->menu()->actions())
        entries.append(action->isSeparator() ? "-" : action->text());
    QCOMPARE(entries, (QStringList{"&Open setup…", "&Save setup…", "-", "E&xit"}));
}

// Nothing goes to a board that is not there: the setup waits, says so, and is applied through
// the windows' controls the moment a board is connected.
void TestSetupsEndToEnd::setupOpenedBeforeConnectionWaitsForTheBoard() {
    const QString fileName = folder.filePath("exercise.json");
    QVERIFY(writeFile(fileName, Exercise));
    STEP(openSetup(fileName));
    QVERIFY2(window->statusBar()->currentMessage().contains(
                 "\"exercise.json\" opened: it is applied when a board is connected"),
             qPrintable(window->statusBar()->currentMessage()));
    QVERIFY(!windowTitled("Generator")->isVisible());
    // The file asks for 50, so the unchanged 100.0 shows that opening it has not touched the
    // controls yet.
    QCOMPARE(fieldOf("Generator", "amplitudeSlider"), QString("100.0"));

    PseudoTerminal board;
    QVERIFY(board.isOpen());
    STEP(connectTo(board.portName()));
    // Waits for the voltmeter's sample count and collects what passes on the way, so the
    // generator's commands must have been sent before it.
    const Commands got = commandsUntil(board, FunctionId::Voltmeter, 'A', 10);
    QCOMPARE(got.value({FunctionId::Voltmeter, 'A'}), 10u);
    // Half of the full setting 65535 is 32767.5, sent as 32767.
    QCOMPARE(got.value({FunctionId::Generator, 'A'}), 32767u);
    QCOMPARE(got.value({FunctionId::Generator, 'P'}), 2u);
    // The frequency travels as a step of a 32-bit phase taken a million times a second: 2000 x
    // 4294967296 / 1000000 = 8589934.6, rounded to 8589935.
    QCOMPARE(got.value({FunctionId::Generator, 'R'}), 8589935u);
    QVERIFY(windowTitled("Generator")->isVisible());
    QVERIFY(windowTitled("Volt meter")->isVisible());
    // Windows that the file does not list stay closed, even though the viewer has them.
    QVERIFY(!windowTitled("Oscilloscope")->isVisible());
    QCOMPARE(fieldOf("Generator", "amplitudeSlider"), QString("50.0"));
    QVERIFY2(window->statusBar()->currentMessage().contains("\"exercise.json\" applied"),
             qPrintable(window->statusBar()->currentMessage()));
}

// The status bar says what of the file was left out and what was held to a control's range,
// while the setup waits for a board.
void TestSetupsEndToEnd::leftOutAndHeldSettingsAreSaid() {
    const QString fileName = folder.filePath("older.json");
    QVERIFY(writeFile(fileName, R"({"format": "kelvra-viewer-setup", "version": "1.0",
        "teacher": "J. Novak", "generator": {"amplitude": 150}})"));
    STEP(openSetup(fileName));
    const QString message = window->statusBar()->currentMessage();
    QVERIFY2(message.startsWith("Setup \"older.json\" opened"), qPrintable(message));
    QVERIFY2(message.contains("Unknown setting \"teacher\" left out."), qPrintable(message));
    QVERIFY2(message.contains("\"generator.amplitude\": 150 is outside"), qPrintable(message));
}

void TestSetupsEndToEnd::damagedSetupChangesNothing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // The search text includes the colon and the brace because "voltmeter" also stands in the list
    // of windows. The cut falls before the group, leaving the outer brace open.
    QTest::newRow("truncated") << Exercise.left(Exercise.indexOf("\"voltmeter\": {")) << "damaged";
    QTest::newRow("newer version")
        << QByteArray(Exercise).replace("\"1.0\"", "\"2.1\"") << "newer viewer";
    QTest::newRow("wrong type") << QByteArray(Exercise).replace("\"samples\": 10",
                                                                "\"samples\": \"10\"")
                                << "must be a number";
    // Leading blanks are valid JSON, so the padding makes the file too large without damaging it.
    QTest::newRow("huge") << QByteArray(SetupFile::MaximumBytes + 1, ' ') + Exercise
                          << "larger than";
}

// One message names the file and what is wrong; no window opens and no setting changes, now or
// when a board is connected.
void TestSetupsEndToEnd::damagedSetupChangesNothing() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString fileName = folder.filePath("damaged.json");
    QVERIFY(writeFile(fileName, bytes));
    {
        // Has to exist before the setup is opened, as the message may appear during that call. The
        // block ends its life before the board is connected.
        MessageBoxCatcher catcher;
        STEP(openSetup(fileName));
        QTRY_COMPARE(catcher.texts().size(), 1);
        QVERIFY2(catcher.texts().first().contains(fileName), qPrintable(catcher.texts().first()));
        QVERIFY2(catcher.texts().first().contains(reason), qPrintable(catcher.texts().first()));
    }
    PseudoTerminal board;
    QVERIFY(board.isOpen());
    STEP(connectTo(board.portName()));
    // A setting typed after connecting goes out after anything a setup would have sent.
    QVERIFY(typeValue(windowTitled("Generator")->findChild<QWidget*>("offsetSlider"), "20"));
    // Uses the viewer's own encoding, so the awaited number is the one the offset control sends
    // for 20.
    const quint32 offset = Encoding::Generator::settingCode(20.0f);
    const Commands got = commandsUntil(board, FunctionId::Generator, 'O', offset);
    QCOMPARE(got.value({FunctionId::Generator, 'O'}), offset);
    // 65535 is the initial amplitude of 100 %, where the file asked for 50. The shape and the
    // voltmeter's sample count must not appear at all, since the file is the one thing that would
    // change them here.
    QCOMPARE(got.value({FunctionId::Generator, 'A'}), 65535u);
    QVERIFY(!got.contains({FunctionId::Generator, 'P'}));
    QVERIFY(!got.contains({FunctionId::Voltmeter, 'A'}));
    QVERIFY(!windowTitled("Generator")->isVisible());
    QCOMPARE(fieldOf("Generator", "amplitudeSlider"), QString("100.0"));
}

void TestSetupsEndToEnd::savedSetupHoldsTheOpenWindows() {
    QVERIFY(typeValue(windowTitled("PWM output")->findChild<QWidget*>("dutyCycleSlider"), "33.3"));
    {
        // No board is connected, and pressing the button then brings up one message, which the
        // catcher takes so that the test can go on with the window open.
        MessageBoxCatcher catcher;
        QVERIFY(WidgetFinder::press(window.get(), "PWM output"));
        QTRY_COMPARE(catcher.texts().size(), 1);
    }
    // Chosen without an ending on purpose: the file is read back below as "lab.json", so saving
    // has to add it.
    const QString chosen = folder.filePath("lab");
    {
        FileAnswers answers;
        answers.choose(chosen);
        fileAction(*window, "&Save setup…")->trigger();
        QCOMPARE(answers.unanswered(), 0);
    }
    const SetupFile::Reading reading = SetupFile::read(chosen + ".json");
    QVERIFY2(reading.ok, qPrintable(reading.error));
    // The file lists windows by their own short names, not by title: "PWM output" is stored as
    // "pwmOutput".
    QCOMPARE(reading.setup.value("windows").toStringList(), QStringList{"pwmOutput"});
    // 33.3 has no exact binary form and may have passed through a float in the control, so both
    // sides are compared as floats.
    QCOMPARE(float(reading.setup.value("pwmOutput.dutyCycle").toDouble()), 33.3f);
    QVERIFY2(window->statusBar()->currentMessage().contains("saved to \"lab.json\""),
             qPrintable(window->statusBar()->currentMessage()));

    // A folder that is not there: said, and nothing is written.
    const QString nowhere = folder.filePath("gone/lab.json");
    MessageBoxCatcher catcher;
    FileAnswers answers;
    answers.choose(nowhere);
    fileAction(*window, "&Save setup…")->trigger();
    QTRY_COMPARE(catcher.texts().size(), 1);
    QVERIFY2(catcher.texts().first().contains(nowhere), qPrintable(catcher.texts().first()));
    QVERIFY(!QFile::exists(nowhere));
}

// The setup named on the command line drives the board: the PWM output runs at its frequency
// and duty cycle, which the PWM input measures.
void TestSetupsEndToEnd::setupDrivesTheSimulatedBoard() {
    const QString fileName = folder.filePath("pwm.json");
    QVERIFY(writeFile(fileName, R"({"format": "kelvra-viewer-setup", "version": "1.0",
        "windows": ["pwmOutput", "pwmInput"],
        "pwmOutput": {"frequency": 2000, "dutyCycle": 25}})"));
    // Goes straight to the function that takes a file name, with no dialog involved. No board is
    // connected yet, so the setup has to wait.
    window->openSetupFile(fileName);
    QWidget* pwm = windowTitled("PWM output");
    QWidget* input = windowTitled("PWM input");
    // The duty cycle is the last setting the setup sets: once its throttled signal has gone,
    // the board has every setting.
    QSignalSpy dutySent(pwm->findChild<QWidget*>("dutyCycleSlider"),
                        SIGNAL(valueChangedDelayed(float)));
    BoardProgram board;
    STEP(board.start());
    STEP(connectTo(board.portPath()));
    QVERIFY(pwm->isVisible() && input->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(labelStartingWith(window.get(), "Device: simulated_board"),
                             BoardTimeoutMs);
    // Pressing Start before the settings have gone out could start the output with its old
    // frequency and duty cycle.
    QTRY_VERIFY_WITH_TIMEOUT(dutySent.count() > 0, FramesTimeoutMs);
    QVERIFY(WidgetFinder::press(pwm, "Start"));
    QVERIFY(WidgetFinder::press(input, "Start"));
    // The reading comes from the board's PWM input, so this checks the whole loop: file, controls,
    // commands, simulated output, measurement and display.
    QTRY_VERIFY_WITH_TIMEOUT(labelStartingWith(input, "Frequency:   2.000 kHz"), BoardTimeoutMs);
    QVERIFY(labelStartingWith(input, "Duty cycle: 25.0 %"));
    board.stop();
}

// Widgets need a full application object, unlike the other setup test, which runs without one.
QTEST_MAIN(TestSetupsEndToEnd)
#include "tst_setupsendtoend.moc"
