#include "Arguments.h"
#include "Commands.h"
#include "ExitCode.h"
#include "Output.h"
#include "StopRequest.h"
#include "Version.h"

#include <QCoreApplication>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const ProgramName = "kelvra-cli";

// The core logs its diagnostics for the viewer's developers; a script wants only the one line
// that says what went wrong.
void keepOnlyCriticalMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s: %s\n", ProgramName, qPrintable(message));
}

// The board's own text is written to the process's standard output by the protocol. Our output
// keeps the real standard output for itself; the board's text goes to standard error when asked
// for, else nowhere, so that it never mixes into the readings a script parses.
std::FILE* takeStandardOutput(bool deviceTextToStderr) {
    std::fflush(stdout);
    const int own = ::dup(STDOUT_FILENO);
    if (own < 0)
        return stdout;
    ::fcntl(own, F_SETFD, FD_CLOEXEC);
    const int sink = deviceTextToStderr ? ::dup(STDERR_FILENO) : ::open("/dev/null", O_WRONLY);
    if (sink >= 0) {
        ::dup2(sink, STDOUT_FILENO);
        ::close(sink);
    }
    std::FILE* stream = ::fdopen(own, "w");
    return stream != nullptr ? stream : stdout;
}

void reportError(const QString& message) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    qInstallMessageHandler(keepOnlyCriticalMessages);
    Arguments arguments;
    QString error;
    if (!arguments.parse(application.arguments().mid(1), &error)) {
        reportError(error);
        return ExitCode::BadArguments;
    }
    if (arguments.version) {
        std::printf("%s %d.%d\n", ProgramName, Version::Major, Version::Minor);
        return std::fflush(stdout) == 0 ? ExitCode::Done : ExitCode::WriteFailed;
    }
    if (arguments.help) {
        std::fputs(Arguments::usage().toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? ExitCode::Done : ExitCode::WriteFailed;
    }
    Output output(takeStandardOutput(arguments.deviceText), arguments.json);
    StopRequest stop;
    const int code = runCommand(arguments, output, stop, &error);
    if (code != ExitCode::Done)
        reportError(error);
    return code;
}
