#ifndef BENCHBOARDPROGRAM_H
#define BENCHBOARDPROGRAM_H

#include "ViewerSteps.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

// The standalone board program on a pseudo-terminal of its own, for a benchmark's length; it
// prints its terminal's path on its first line. The benchmarks that use it are built with the
// program's path.
class BenchBoardProgram {
public:
    static constexpr int ProgramTimeoutMs = 10000;

    ~BenchBoardProgram() { stop(); }

    bool start(const QStringList& arguments, std::string* failure) {
        program.start(QStringLiteral(KELVRA_BOARD_SIMULATOR_PROGRAM), arguments);
        if (!program.waitForStarted(ProgramTimeoutMs) ||
            !ViewerSteps::waitUntil([this] { return program.canReadLine(); }, ProgramTimeoutMs)) {
            *failure = "the board program did not start";
            return false;
        }
        path = QString::fromLocal8Bit(program.readLine()).trimmed();
        return true;
    }

    // Ends the program and returns what it printed after its terminal's path.
    QByteArray stop() {
        program.terminate();
        program.waitForFinished(ProgramTimeoutMs);
        return program.readAll();
    }

    qint64 processId() const { return program.processId(); }

    QString path;

private:
    QProcess program;
};

#endif // BENCHBOARDPROGRAM_H
