#include "LinkSpeedSetting.h"
#include "PseudoTerminalBoard.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

// Without SA_RESTART the signal also cuts short the wait for the terminal.
void installStopHandler(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

} // namespace

// Serves the simulated board on a new pseudo-terminal, prints the path of its slave side on the
// first line of standard output and runs until interrupted or terminated; then prints how many
// captures it dropped because the host fell behind.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVRA_VERSION));
    LinkSpeed speed;
    if (!LinkSpeedSetting::fromCommandLine(
            app, QStringLiteral("Serves the simulated board on a pseudo-terminal."), &speed))
        return 1;

    installStopHandler(SIGINT);
    installStopHandler(SIGTERM);
    PseudoTerminalBoard terminal(SimulatedBoard::DefaultSeed, speed);
    if (!terminal.open()) {
        std::fprintf(stderr, "Cannot create a pseudo-terminal: %s\n",
                     terminal.errorString().toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", terminal.slavePath().toLocal8Bit().constData());
    std::fflush(stdout);
    terminal.serve(stopRequested);
    std::printf("Lost captures: %llu\n", static_cast<unsigned long long>(terminal.lostCaptures()));
    return 0;
}
