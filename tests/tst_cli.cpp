/*
 * Runs the command line program as a separate process and judges it by its exit code, its two
 * output streams and the files it writes. Tests of normal measurements share one simulated board,
 * started in initTestCase and stopped in cleanupTestCase. Tests that need silence, a chosen set of
 * instruments or a look at the frames play the board themselves on a pseudo-terminal. runCli
 * serves runs that end by themselves; tests that must act during a run start their own QProcess
 * and wait for a frame or a line of output before the next step.
 */
#include "BoardProgram.h"
#include "ProtocolCodes.h"
#include "PseudoTerminal.h"
#include "TestStep.h"
#include "WireFrames.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Generous: a run that needs this long has hung, whatever the machine.
constexpr int RunLimitMs = 60000;
// Limit for one step of a conversation, such as a single read from the terminal or the first line
// of output, not for a whole run.
constexpr int ExchangeMs = 20000;
// Bits 1 to 6 set, in the form of the capability flags, where an instrument's bit is 1 shifted
// left by its function id.
constexpr quint32 AllInstruments = 0x7E;
constexpr double HalfPeriodPercent = 50.0;
// A sample or so either way, of the 40 to 100 in each period.
constexpr double DutyTolerancePercent = 3.0;

// The defaults describe a failed run, so a Run that was never filled in cannot pass RUN_OK.
struct Run {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Puts the port right after the command name: {"counter", "--count", "0"} becomes {"counter",
// port, "--count", "0"}. The list must hold at least the command, since the insertion is at index
// 1. The list is taken by value, so the caller's row stays as it was.
QStringList withPort(QStringList arguments, const QString& port) {
    arguments.insert(1, port);
    return arguments;
}

// Blocks until the program ends or RunLimitMs has passed. Standard output goes to Run::out, or to
// stdoutFile if one is named, and then out stays empty.
Run runCli(const QStringList& arguments, const QString& stdoutFile = QString()) {
    QProcess process;
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    process.start(QStringLiteral(KELVRA_CLI_PROGRAM), arguments);
    Run run;
    run.finished = process.waitForFinished(RunLimitMs);
    // A hung program is killed and waited for, so that no running child is left when the QProcess
    // is destroyed. finished stays false even if the second wait succeeds, which lets the test
    // tell a hang from an ordinary exit.
    if (!run.finished) {
        process.kill();
        process.waitForFinished(RunLimitMs);
    }
    // After a crash QProcess may hold a signal number as exit code, which could pass for one of
    // the program's own codes; -1 cannot.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString describe(const Run& run) {
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
        .arg(run.exitCode)
        .arg(QString::fromUtf8(run.out), QString::fromUtf8(run.err));
}

// Expects one JSON object per line and skips empty lines, such as the piece after the last line
// break. One bad line empties the whole list, so a caller that checks the size fails instead of
// working on the good part.
QList<QJsonObject> jsonLines(const QByteArray& out) {
    QList<QJsonObject> objects;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {};
        objects.append(document.object());
    }
    return objects;
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: here a
// failure ends the test itself. The argument is evaluated more than once, so pass a variable and
// not a call to runCli.
#define RUN_OK(run) QVERIFY2((run).finished && (run).exitCode == 0, qPrintable(describe(run)))

// Plays the board's side of the identification on the terminal: answers the four queries in
// the order the protocol asks them, with the capability flags given.
void answerIdentification(PseudoTerminal& board, quint32 flags) {
    const struct {
        unsigned char item;
        QByteArray answer;
    } answers[] = {{Command::Query::TargetName, WireFrames::textAnswer("test_board")},
                   {Command::Query::SupplyVoltage, WireFrames::numberAnswer(3300)},
                   {Command::Query::ConfigurationName, WireFrames::textAnswer("")},
                   {Command::Query::Capabilities, WireFrames::numberAnswer(flags)}};
    // The answers go out strictly one at a time, each after its own query has arrived, so a
    // program that asks in another order gets stuck and the read limit fails the test.
    for (const auto& step : answers) {
        const QByteArray query =
            WireFrames::commandFrame(Command::Device::GetItem, FunctionId::Device, step.item);
        QByteArray received;
        // Compares only the end of what has come, so bytes ahead of the query do no harm and the
        // query may arrive in pieces.
        while (!received.endsWith(query)) {
            const QByteArray more = board.read(1, ExchangeMs);
            // An empty read means that nothing came within the limit. The check leaves only this
            // helper, which is why the tests call it through STEP; the message shows in hex what
            // had arrived until then.
            QVERIFY2(!more.isEmpty(), qPrintable(received.toHex(' ')));
            received += more;
        }
        QVERIFY(board.write(step.answer));
    }
}

// Reads what the program sends until the frame has come; fails the test if it does not.
void awaitFrame(PseudoTerminal& board, const QByteArray& frame) {
    QByteArray received;
    // Looks for the frame anywhere, as other frames may come before or after it. The buffer is
    // local, so bytes read beyond the frame are gone for the next call; wait for frames in the
    // order they are sent.
    while (!received.contains(frame)) {
        const QByteArray more = board.read(1, ExchangeMs);
        QVERIFY2(!more.isEmpty(), qPrintable(received.toHex(' ')));
        received += more;
    }
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void helpListsTheCommands();
    void needsNoDisplay();
    void badArgumentsAreRefusedBeforeThePortIsOpened_data();
    void badArgumentsAreRefusedBeforeThePortIsOpened();
    void aMissingPortHasItsOwnCode();
    void aSilentPortIsNoAnswer();
    void anInstrumentTheBoardLacksIsNotOffered();
    void ctrlCStopsTheInstrument_data();
    void ctrlCStopsTheInstrument();
    void aBoardThatGoesAwayIsPortLost();

    void identifiesTheBoard();
    void pwmOutputIsMeasuredByThePwmInputAndTheCounter_data();
    void pwmOutputIsMeasuredByThePwmInputAndTheCounter();
    void generatorIsMeasuredByAScopeRun_data();
    void generatorIsMeasuredByAScopeRun();
    void scopeWritesEachCaptureAsAFile();
    void voltmeterLogsItsReadings();
    void failedWritesHaveTheirOwnCode_data();
    void failedWritesHaveTheirOwnCode();

private:
    // One board for the tests that measure. It keeps its settings from one run of the program to
    // the next, which the pwm and generator tests rely on when they set an output in one run and
    // measure it in another.
    BoardProgram board;
    // Holds the files the tests write and is deleted together with the test object.
    QTemporaryDir folder;
};

void TestCli::initTestCase() {
    QVERIFY(folder.isValid());
    STEP(board.start());
}

void TestCli::cleanupTestCase() {
    board.stop();
}

void TestCli::helpListsTheCommands() {
    const Run run = runCli({"--help"});
    RUN_OK(run);
    // The two spaces before and the one after make the name match as a whole word at the start of
    // an entry, so "pwm-input" does not count as "pwm".
    for (const char* command :
         {"ports", "identify", "scope", "voltmeter", "generator", "pwm", "pwm-input", "counter"})
        QVERIFY2(run.out.contains(QByteArray("  ") + command + ' '), command);
}

// A headless machine has no display and may not have the widget libraries at all.
void TestCli::needsNoDisplay() {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(KELVRA_CLI_PROGRAM)});
    QVERIFY(ldd.waitForFinished(RunLimitMs));
    const QByteArray links = ldd.readAllStandardOutput();
    const QString linked = QString::fromLocal8Bit(links);
    // Whichever Qt the build uses.
    QVERIFY2(linked.contains(QRegularExpression("libQt\\dCore")) &&
                 linked.contains("libkelvra-datautils"),
             links);
    // ldd also lists libraries that come in through other libraries, so a window library is found
    // here even if the program does not link to it directly.
    for (const char* library :
         {"libQt\\dWidgets", "libQt\\dGui", "libkelvra-gui", "libqcustomplot"})
        QVERIFY2(!linked.contains(QRegularExpression(library)), library);

    QProcess cli;
    // Without these variables the program cannot lean on the display or platform setting of the
    // session that runs the test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(KELVRA_CLI_PROGRAM), {"identify", "--simulated", "--json"});
    QVERIFY(cli.waitForFinished(RunLimitMs));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(jsonLines(cli.readAllStandardOutput()).size(), 1);
}

void TestCli::badArgumentsAreRefusedBeforeThePortIsOpened_data() {
    QTest::addColumn<QStringList>("arguments");
    // The port does not exist: a refusal must come before any attempt to open it.
    const QString port = QStringLiteral("/dev/kelvra-no-such-port");
    // One mistake per row, with the rest of the line well formed, so that a refusal can only come
    // from the mistake named.
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"oscilloscope", port};
    QTest::newRow("missing port") << QStringList{"identify"};
    QTest::newRow("unknown option") << QStringList{"counter", port, "--rate", "1k"};
    QTest::newRow("option without value") << QStringList{"pwm", port, "--frequency"};
    QTest::newRow("not a number") << QStringList{"pwm", port, "--frequency", "fast"};
    QTest::newRow("duty above 100 %") << QStringList{"pwm", port, "--duty", "120"};
    QTest::newRow("unknown shape") << QStringList{"generator", port, "--shape", "sawtooth"};
    QTest::newRow("generator too fast") << QStringList{"generator", port, "--frequency", "2M"};
    // Channel 1 alone would be accepted; one wrong entry has to refuse the whole list.
    QTest::newRow("no such channel") << QStringList{"scope", port, "--channels", "1,5"};
    QTest::newRow("trigger on a channel not captured")
        << QStringList{"scope", port, "--channels", "1", "--trigger-channel", "2"};
    QTest::newRow("buffer too large") << QStringList{"scope", port, "--samples", "100000"};
    QTest::newRow("unknown mode") << QStringList{"scope", port, "--mode", "repeat"};
    QTest::newRow("negative count") << QStringList{"counter", port, "--count", "-1"};
    QTest::newRow("not a duration") << QStringList{"voltmeter", port, "--duration", "soon"};
    QTest::newRow("flag with a value") << QStringList{"pwm", port, "--stop=yes"};
    QTest::newRow("extra word") << QStringList{"identify", port, "again"};
}

void TestCli::badArgumentsAreRefusedBeforeThePortIsOpened() {
    QFETCH(QStringList, arguments);
    const Run run = runCli(arguments);
    QVERIFY(run.finished);
    // Code 2 stands for wrong usage. Had the program tried the port first, the rows that name one
    // would end with 3, the code for a port that cannot be opened.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    // Exactly one line on standard error, with the program's name in front, and nothing on
    // standard output that a script could take for data.
    QVERIFY2(run.err.startsWith("kelvra-cli: ") && run.err.count('\n') == 1, run.err);
}

void TestCli::aMissingPortHasItsOwnCode() {
    const Run run = runCli({"identify", "/dev/kelvra-no-such-port"});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.contains("/dev/kelvra-no-such-port") && run.err.count('\n') == 1, run.err);
}

void TestCli::aSilentPortIsNoAnswer() {
    // The port exists and opens, but nobody answers on it, which sets this case apart from the
    // missing port and its code 3.
    PseudoTerminal silent;
    QVERIFY(silent.isOpen());
    // The short timeout keeps the test quick; the run ends by its own limit long before
    // RunLimitMs.
    const Run run = runCli({"identify", silent.portName(), "--timeout", "0.2"});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.err.contains("no answer") && run.err.count('\n') == 1, run.err);
}

void TestCli::anInstrumentTheBoardLacksIsNotOffered() {
    PseudoTerminal fake;
    QVERIFY(fake.isOpen());
    QProcess process;
    process.start(QStringLiteral(KELVRA_CLI_PROGRAM), {"counter", fake.portName()});
    // Only the bit for the scope is set, so the program learns from the identification that there
    // is no counter, although the command itself is valid.
    STEP(answerIdentification(fake, 1u << FunctionId::Scope));
    QVERIFY(process.waitForFinished(RunLimitMs));
    QCOMPARE(process.exitCode(), 5);
    const QByteArray err = process.readAllStandardError();
    // The message has to name the instrument in words, not just the command that was typed.
    QVERIFY2(err.contains("pulse counter") && err.count('\n') == 1, err);
    // Nothing was started on a board that lacks the instrument.
    QVERIFY(!fake.readFor(0).contains(
        WireFrames::commandFrame(Command::PulseCounter::Run, FunctionId::PulseCounter, 1)));
}

void TestCli::ctrlCStopsTheInstrument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("functionId");
    QTest::addColumn<QByteArray>("reading");
    QTest::addColumn<int>("exitCode");
    // Told to read until stopped, Ctrl-C is the normal end; a run cut short is interrupted.
    QTest::newRow("counter until stopped")
        << QStringList{"counter", "--count", "0"} << FunctionId::PulseCounter
        << WireFrames::transferFrame(FunctionId::PulseCounter, QByteArray::fromHex("e8030000"))
        << 0;
    // No capture is ever sent, so the requested count is not reached. 130 is the shell's
    // convention for an end by SIGINT, 128 + 2.
    QTest::newRow("scope awaiting its capture")
        << QStringList{"scope", "--count", "1"} << FunctionId::Scope << QByteArray() << 130;
}

void TestCli::ctrlCStopsTheInstrument() {
    QFETCH(QStringList, arguments);
    QFETCH(int, functionId);
    QFETCH(QByteArray, reading);
    QFETCH(int, exitCode);
    PseudoTerminal fake;
    QVERIFY(fake.isOpen());
    QProcess process;
    process.start(QStringLiteral(KELVRA_CLI_PROGRAM), withPort(arguments, fake.portName()));
    STEP(answerIdentification(fake, AllInstruments));
    // The signal must not go out before the start command has been seen; earlier, there would be
    // no running instrument to stop.
    STEP(awaitFrame(fake, WireFrames::commandFrame('S', functionId, Command::RunValue::Start)));
    // With a reading in the row, the printed line proves that the program is in its reading loop
    // when the signal comes. The scope row has none and is interrupted while it waits.
    if (!reading.isEmpty()) {
        QVERIFY(fake.write(reading));
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), ExchangeMs);
        QCOMPARE(process.readLine(), QByteArray("Frequency: 1000 Hz\n"));
    }
    // Sends the same signal a terminal sends on Ctrl-C, but to this one process only, so the test
    // program is not hit as well.
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    // The stop command has to reach the board before the program ends; otherwise the instrument
    // would go on running with nobody listening.
    STEP(awaitFrame(fake, WireFrames::commandFrame('S', functionId, Command::RunValue::Stop)));
    QVERIFY(process.waitForFinished(RunLimitMs));
    // A SIGINT that the program did not handle would show as CrashExit, so this proves an orderly
    // end even where the code is 130.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
}

void TestCli::aBoardThatGoesAwayIsPortLost() {
    // A board of its own, since killing the shared one would break the tests that follow.
    BoardProgram lost;
    STEP(lost.start());
    QProcess process;
    // Count 0 keeps the run going until something stops it, and the long timeout leaves the loss
    // of the port as the reason for the end, not a missing answer.
    process.start(QStringLiteral(KELVRA_CLI_PROGRAM),
                  {"counter", lost.portPath(), "--count", "0", "--timeout", "60"});
    // Waits for the first reading, so that the board disappears in the middle of a measurement and
    // not during the identification.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), ExchangeMs);
    lost.kill();
    QVERIFY(process.waitForFinished(RunLimitMs));
    QCOMPARE(process.exitCode(), 7);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("went away") && err.count('\n') == 1, err);
}

void TestCli::identifiesTheBoard() {
    const Run text = runCli({"identify", board.portPath()});
    RUN_OK(text);
    QVERIFY2(text.out.contains("Target: simulated_board\n"), text.out);
    QVERIFY2(text.out.contains("Supply: 3.300 V\n"), text.out);
    QVERIFY2(text.out.contains("Instruments: scope pwm voltmeter pwm-input generator counter\n"),
             text.out);

    const Run json = runCli({"identify", board.portPath(), "--json"});
    RUN_OK(json);
    const QList<QJsonObject> objects = jsonLines(json.out);
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects[0]["target"].toString(), QStringLiteral("simulated_board"));
    // QCOMPARE allows doubles a tiny relative difference, so 3.3 need not match to the last bit.
    QCOMPARE(objects[0]["supply_volts"].toDouble(), 3.3);
    QCOMPARE(objects[0]["instruments"].toArray().size(), 6);
}

void TestCli::pwmOutputIsMeasuredByThePwmInputAndTheCounter_data() {
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QString>("duty");
    QTest::addColumn<double>("hertz");
    QTest::addColumn<double>("percent");
    // The rows also vary how values are typed: "10k" and "25", "1kHz" and "50%", and the bare
    // numbers "250" and "80".
    QTest::newRow("10 kHz, 25 %") << "10k"
                                  << "25" << 10000.0 << 25.0;
    QTest::newRow("1 kHz, 50 %") << "1kHz"
                                 << "50%" << 1000.0 << 50.0;
    QTest::newRow("250 Hz, 80 %") << "250"
                                  << "80" << 250.0 << 80.0;
}

// Three separate runs work on one board: the first sets the output and exits, and the other two
// measure what it left running.
void TestCli::pwmOutputIsMeasuredByThePwmInputAndTheCounter() {
    QFETCH(QString, frequency);
    QFETCH(QString, duty);
    QFETCH(double, hertz);
    QFETCH(double, percent);
    const Run set =
        runCli({"pwm", board.portPath(), "--frequency", frequency, "--duty", duty, "--json"});
    RUN_OK(set);
    const QList<QJsonObject> confirmed = jsonLines(set.out);
    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed[0]["frequency_hz"].toDouble(), hertz);

    const Run input = runCli({"pwm-input", board.portPath(), "--count", "3", "--json"});
    RUN_OK(input);
    const QList<QJsonObject> readings = jsonLines(input.out);
    QCOMPARE(readings.size(), 3);
    // The newest reading follows the output's new setting.
    const QJsonObject last = readings.last();
    QVERIFY(last["signal"].toBool());
    // One part in a thousand: 10 Hz either way at 10 kHz, 0.25 Hz at 250 Hz.
    QVERIFY2(qAbs(last["frequency_hz"].toDouble() - hertz) <= hertz * 1e-3,
             qPrintable(QString::number(last["frequency_hz"].toDouble())));
    QVERIFY2(qAbs(last["duty_percent"].toDouble() - percent) <= 0.5,
             qPrintable(QString::number(last["duty_percent"].toDouble())));

    const Run counted = runCli({"counter", board.portPath(), "--count", "2"});
    RUN_OK(counted);
    // Without trimmed() the last line break would add an empty third entry and the size check
    // would fail.
    const QList<QByteArray> lines = counted.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // QByteArray::number writes 10000.0 as "10000", with no decimal point, so the line expected is
    // "Frequency: 10000 Hz".
    QCOMPARE(lines.last(), QByteArray("Frequency: " + QByteArray::number(hertz) + " Hz"));
}

void TestCli::generatorIsMeasuredByAScopeRun_data() {
    QTest::addColumn<QStringList>("generator");
    QTest::addColumn<double>("hertz");
    QTest::addColumn<double>("peakToPeak");
    // Half of the full 3.3 V swing gives 1.65 V peak to peak; the square row leaves the amplitude
    // out and expects all 3.3 V.
    QTest::newRow("sine 1 kHz, half amplitude")
        << QStringList{"--shape", "sine", "--frequency", "1k", "--amplitude", "50"} << 1000.0
        << 1.65;
    QTest::newRow("square 2.5 kHz, full amplitude")
        << QStringList{"--shape", "square", "--frequency", "2.5k"} << 2500.0 << 3.3;
}

void TestCli::generatorIsMeasuredByAScopeRun() {
    QFETCH(QStringList, generator);
    QFETCH(double, hertz);
    QFETCH(double, peakToPeak);
    const Run set = runCli(QStringList{"generator", board.portPath()} + generator);
    RUN_OK(set);
    // At 100 kHz a period of the 1 kHz sine has 100 samples and one of the 2.5 kHz square has 40.
    // 4096 samples last 40.96 ms, which is about 41 and 102 periods.
    const Run captured = runCli({"scope", board.portPath(), "--channels", "1", "--rate", "100k",
                                 "--samples", "4096", "--trigger", "1.5", "--edge", "rising",
                                 "--mode", "normal", "--count", "3", "--json"});
    RUN_OK(captured);
    const QList<QJsonObject> captures = jsonLines(captured.out);
    QCOMPARE(captures.size(), 3);
    for (const QJsonObject& capture : captures) {
        QCOMPARE(capture["samples"].toInt(), 4096);
        const double measured = capture["frequency_hz"].toDouble();
        // One percent: 10 Hz for the sine and 25 Hz for the square wave.
        QVERIFY2(qAbs(measured - hertz) <= hertz * 0.01, qPrintable(QString::number(measured)));
        const double swing = capture["vpp_v"].toDouble();
        QVERIFY2(qAbs(swing - peakToPeak) <= 0.1, qPrintable(QString::number(swing)));
        // Both shapes spend half of each period above their middle.
        const double duty = capture["duty_percent"].toDouble(-1.0);
        // A duty cycle missing from the JSON was read as -1, which lies far outside the tolerance,
        // so it fails here and does not pass unnoticed.
        QVERIFY2(qAbs(duty - HalfPeriodPercent) <= DutyTolerancePercent,
                 qPrintable(QString::number(duty)));
    }
}

void TestCli::scopeWritesEachCaptureAsAFile() {
    const QString out = folder.filePath("run.csv");
    const Run run = runCli({"scope", board.portPath(), "--channels", "1,2", "--samples", "500",
                            "--rate", "10k", "--mode", "auto", "--count", "2", "--out", out});
    RUN_OK(run);
    // One line of readings per capture also when the captures go to files.
    QCOMPARE(run.out.count('\n'), 2);
    // The oscilloscope window's readings, in its words and figures.
    QVERIFY2(QRegularExpression(R"(^Capture 1: Average: [ -]\d\.\d{4} V, Max: [ -]\d\.\d{4} V, )"
                                R"(Min: [ -]\d\.\d{4} V, Noise: [ -]\d\.\d{4} V, Frequency: .*Hz, )"
                                R"(Period: .*s, Vpp: [ -]\d\.\d{4} V, RMS: [ -]\d\.\d{4} V, )"
                                R"(Duty cycle: {0,2}\d{1,3}\.\d %\n)")
                 .match(QString::fromUtf8(run.out))
                 .hasMatch(),
             run.out);
    // The number goes between the base name and the extension, counts from 1 and has four digits.
    for (const char* name : {"run-0001.csv", "run-0002.csv"}) {
        QFile file(folder.filePath(name));
        QVERIFY2(file.open(QIODevice::ReadOnly), name);
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY2(lines[0].startsWith("# sample rate 10000 Hz; trigger level 1.500 V"), lines[0]);
        // The file ends its lines with CR LF; splitting at LF leaves the CR on the line.
        QCOMPARE(lines[1], QByteArray("time_ms,CH1_V,CH2_V\r"));
        // The comment, the header, one row per sample and nothing after the last line break.
        QCOMPARE(lines.size(), 2 + 500 + 1);
    }
    // The name given only serves as a pattern for the numbered files; no file of that exact name
    // may appear.
    QVERIFY(!QFile::exists(folder.filePath("run.csv")));
}

void TestCli::voltmeterLogsItsReadings() {
    const QString out = folder.filePath("volts.csv");
    // One millisecond early, so that the comparison with the logged times below has a little slack
    // at the resolution of the clock.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    const Run run = runCli(
        {"voltmeter", board.portPath(), "--samples", "10", "--count", "3", "--out", out, "--json"});
    RUN_OK(run);
    const QList<QJsonObject> readings = jsonLines(run.out);
    QCOMPARE(readings.size(), 3);
    for (const QJsonObject& reading : readings)
        QVERIFY(reading["vdda"].toDouble() > 3.0);

    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines[0], QByteArray("time,elapsed_s,V1_V,V2_V,V3_V,Vdda_V,V2-V1_V,V3-V2_V\r"));
    // The header, three readings and the empty piece after the last line break.
    QCOMPARE(lines.size(), 1 + 3 + 1);
    // Below zero, so that a first row with 0 seconds elapsed still counts as an increase.
    double previous = -1.0;
    for (int row = 1; row <= 3; ++row) {
        const QList<QByteArray> fields = lines[row].trimmed().split(',');
        QCOMPARE(fields.size(), 8);
        const QDateTime time = QDateTime::fromString(QString(fields[0]), Qt::ISODateWithMs);
        QVERIFY2(time.isValid() && time >= before, fields[0]);
        // Qt also parses a time without a fraction in this format, so the milliseconds need a
        // check of their own.
        QVERIFY2(fields[0].contains('.'), fields[0]);
        const double elapsed = fields[1].toDouble();
        QVERIFY(elapsed > previous);
        previous = elapsed;
        // The log keeps volts to the microvolt.
        QVERIFY(qAbs(fields[5].toDouble() - readings[row - 1]["vdda"].toDouble()) <= 1e-6);
    }
}

void TestCli::failedWritesHaveTheirOwnCode_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stdoutFile");
    QTest::newRow("log in a missing folder")
        << QStringList{"voltmeter", "--out", "/nonexistent-folder/volts.csv"} << QString();
    // Auto mode lets the capture finish without waiting for a trigger, so the run gets as far as
    // writing the file.
    QTest::newRow("capture in a missing folder")
        << QStringList{"scope", "--mode", "auto", "--out", "/nonexistent-folder/run.csv"}
        << QString();
    // On Linux /dev/full opens normally but fails on writing as a full disk would, so the error
    // appears only once the program puts out its data.
    QTest::newRow("full standard output") << QStringList{"counter"} << "/dev/full";
}

void TestCli::failedWritesHaveTheirOwnCode() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, stdoutFile);
    const Run run = runCli(withPort(arguments, board.portPath()), stdoutFile);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 6);
    // The reason has to come on standard error, which still works when standard output is the
    // stream that fails.
    QVERIFY2(run.err.startsWith("kelvra-cli: cannot write") && run.err.count('\n') == 1, run.err);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
