#ifndef PSEUDOTERMINALBOARD_H
#define PSEUDOTERMINALBOARD_H

#include "SimulatedBoard.h"
#include "SteadyBoardClock.h"

#include <QByteArray>
#include <QString>

#include <csignal>

// Serves a simulated board on a pseudo-terminal, so that anything that opens serial ports can
// talk to it through the terminal's slave side.
class PseudoTerminalBoard {
public:
    explicit PseudoTerminalBoard(quint64 seed, LinkSpeed speed = LinkSpeed::Full);
    ~PseudoTerminalBoard();
    PseudoTerminalBoard(const PseudoTerminalBoard&) = delete;
    PseudoTerminalBoard& operator=(const PseudoTerminalBoard&) = delete;

    // Creates the terminal; on failure errorString() says why.
    bool open();
    QString slavePath() const;
    QString errorString() const;
    // Carries bytes both ways until stop is set (from a signal handler).
    void serve(const volatile std::sig_atomic_t& stop);
    // Captures that the host did not read in time; ask while serve() is not running.
    quint64 lostCaptures() const { return board.lostCaptures(); }

private:
    void receiveFromHost();
    void sendToHost();
    void fail(const char* what);

    SteadyBoardClock clock;
    SimulatedBoard board;
    int master = -1;
    // Held open so that the terminal stays up while no program has the slave side open.
    int slave = -1;
    QString path;
    QString error;
    QByteArray outgoing;
};

#endif // PSEUDOTERMINALBOARD_H
