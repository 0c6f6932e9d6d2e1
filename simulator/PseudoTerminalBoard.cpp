#include "PseudoTerminalBoard.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#ifdef __APPLE__
#include <util.h>
#else
#include <pty.h>
#endif
#include <termios.h>
#include <unistd.h>

namespace {

// The board's timed events (captures, readings) are taken care of at least this often.
constexpr int PollMilliseconds = 2;
constexpr int ChunkBytes = 4096;

} // namespace

PseudoTerminalBoard::PseudoTerminalBoard(quint64 seed, LinkSpeed speed)
    : board(clock, seed, speed) {}

PseudoTerminalBoard::~PseudoTerminalBoard() {
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
}

bool PseudoTerminalBoard::open() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) < 0) {
        fail("openpty");
        return false;
    }
    // Raw from the start: an echoing terminal would hand the board's own bytes back to it.
    termios settings{};
    if (tcgetattr(slave, &settings) < 0) {
        fail("tcgetattr");
        return false;
    }
    cfmakeraw(&settings);
    if (tcsetattr(slave, TCSANOW, &settings) < 0) {
        fail("tcsetattr");
        return false;
    }
    const int flags = fcntl(master, F_GETFL);
    if (flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) < 0) {
        fail("fcntl");
        return false;
    }
    char name[PATH_MAX] = {};
    if (ttyname_r(slave, name, sizeof name) != 0) {
        fail("ttyname_r");
        return false;
    }
    path = QString::fromLocal8Bit(name);
    return true;
}

QString PseudoTerminalBoard::slavePath() const {
    return path;
}

QString PseudoTerminalBoard::errorString() const {
    return error;
}

void PseudoTerminalBoard::serve(const volatile std::sig_atomic_t& stop) {
    while (!stop) {
        pollfd watched{master, short(POLLIN | (outgoing.isEmpty() ? 0 : POLLOUT)), 0};
        if (::poll(&watched, 1, PollMilliseconds) < 0 && errno != EINTR)
            return;
        if (watched.revents & POLLIN)
            receiveFromHost();
        sendToHost();
    }
}

void PseudoTerminalBoard::receiveFromHost() {
    char chunk[ChunkBytes];
    ssize_t count;
    while ((count = ::read(master, chunk, sizeof chunk)) > 0)
        board.receive(chunk, count);
}

// Bytes the terminal does not take yet wait here, never in the board: once read from the
// board they have crossed its link.
void PseudoTerminalBoard::sendToHost() {
    for (;;) {
        if (outgoing.isEmpty()) {
            outgoing.resize(ChunkBytes);
            outgoing.resize(int(board.read(outgoing.data(), ChunkBytes)));
            if (outgoing.isEmpty())
                return;
        }
        const ssize_t written = ::write(master, outgoing.constData(), size_t(outgoing.size()));
        if (written <= 0)
            return;
        outgoing.remove(0, int(written));
    }
}

void PseudoTerminalBoard::fail(const char* what) {
    error = QString("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}
