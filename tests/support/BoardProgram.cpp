/*
 * Runs the simulator as a child process and signals it through the ChildSignals helpers. Each wait
 * has a bound of ProgramStartMs, so a stuck child cannot hold a test for ever.
 */
#include "BoardProgram.h"

#include "ChildSignals.h"

#include <QtTest>

namespace {

constexpr int ProgramStartMs = 10000;

} // namespace

BoardProgram::~BoardProgram() {
    stop();
}

void BoardProgram::start() {
    program.start(QStringLiteral(KELVRA_BOARD_SIMULATOR_PROGRAM), QStringList());
    QVERIFY2(program.waitForStarted(ProgramStartMs), qPrintable(program.errorString()));
    // The first line of output is taken as the terminal's path, so the wait is for a whole line,
    // not just for some bytes.
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), ProgramStartMs);
    path = QString::fromLocal8Bit(program.readLine()).trimmed();
    QVERIFY(!path.isEmpty());
}

void BoardProgram::kill() {
    if (program.state() == QProcess::NotRunning) {
        return;
    }
    if (killChild(program)) {
        program.waitForFinished(ProgramStartMs);
    }
}

void BoardProgram::pause() {
    QVERIFY2(pauseChild(program), "the board program cannot be paused");
}

void BoardProgram::resume() {
    resumeChild(program);
}

void BoardProgram::stop() {
    if (program.state() == QProcess::NotRunning) {
        return;
    }
    // A paused program takes its end only once it goes on.
    resumeChild(program);
    if (terminateChild(program)) {
        program.waitForFinished(ProgramStartMs);
    }
}
