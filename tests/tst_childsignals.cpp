/*
 * Checks that terminateChild and killChild end a running QProcess with the expected signal, and
 * return false when there is no running process. addStops fills one table with both functions, and
 * both tests take their rows from it.
 */
#include "ChildSignals.h"

#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

// Upper limit in milliseconds for a start or an end; a wait returns as soon as the event comes.
constexpr int ProgramMs = 10000;

using Stop = bool (*)(QProcess&);

} // namespace

// Lets the function pointer travel through the test table as a QVariant; the macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Stop)

class TestChildSignals : public QObject {
    Q_OBJECT

private slots:
    void endsARunningProgram_data();
    void endsARunningProgram();
    void signalsNothingWithoutARunningProgram_data();
    void signalsNothingWithoutARunningProgram();

private:
    static void addStops();
};

void TestChildSignals::addStops() {
    QTest::addColumn<Stop>("stop");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("terminate") << Stop(terminateChild) << int(SIGTERM);
    QTest::newRow("kill") << Stop(killChild) << int(SIGKILL);
}

void TestChildSignals::endsARunningProgram_data() {
    addStops();
}

// A shell waiting on its input does not catch either signal, so its end names the one it got.
void TestChildSignals::endsARunningProgram() {
    QFETCH(Stop, stop);
    QFETCH(int, signalNumber);
    QProcess program;
    program.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("read line")});
    QVERIFY(program.waitForStarted(ProgramMs));
    QVERIFY(stop(program));
    QVERIFY(program.waitForFinished(ProgramMs));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    // After a death by signal, QProcess on Unix gives the signal number as exit code, 15 for
    // SIGTERM and 9 for SIGKILL.
    QCOMPARE(program.exitCode(), signalNumber);
}

void TestChildSignals::signalsNothingWithoutARunningProgram_data() {
    addStops();
}

void TestChildSignals::signalsNothingWithoutARunningProgram() {
    QFETCH(Stop, stop);
    QProcess neverStarted;
    // processId() is 0 here, and a kill() on 0 would reach the test's own process group.
    QVERIFY(!stop(neverStarted));

    QProcess finished;
    finished.start(QStringLiteral("true"), QStringList());
    QVERIFY(finished.waitForFinished(ProgramMs));
    QVERIFY(!stop(finished));
    QCOMPARE(finished.exitStatus(), QProcess::NormalExit);
}

QTEST_GUILESS_MAIN(TestChildSignals)
#include "tst_childsignals.moc"
