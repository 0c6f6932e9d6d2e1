/*
 * Opens a pseudo-terminal pair and plays the board on its master end, while holding the slave end
 * open too. The master is non-blocking, so reads and writes handle what they can at once, and
 * waitFor() bridges the gaps by alternating Qt event processing with short polls. After
 * closeMaster() the master descriptor is -1; the loops test it again after a wait, since an event
 * handler run meanwhile may have closed it.
 */
#include "PseudoTerminal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cerrno>
#include <climits>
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

// Short enough for the event loop to stay responsive while a test waits for bytes.
constexpr int PollSliceMs = 5;

void makeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return;
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
}

// The code under test may read errno after a system call that does not set it (Qt's serial port
// does after a read that returns 0); the board's side must not leave its own errno behind.
class ErrnoKeeper {
public:
    ErrnoKeeper() : saved(errno) {}
    ~ErrnoKeeper() { errno = saved; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int saved;
};

} // namespace

PseudoTerminal::PseudoTerminal() {
    char name[PATH_MAX] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        master = slave = -1;
        return;
    }
    makeRaw(slave);
    // The other flags are read first and kept; without O_NONBLOCK a read of an empty master would
    // halt the event loop as well.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    slaveName = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal() {
    closeMaster();
    if (slave >= 0)
        close(slave);
}

bool PseudoTerminal::isOpen() const {
    return master >= 0;
}

QString PseudoTerminal::portName() const {
    return slaveName;
}

int PseudoTerminal::masterDescriptor() const {
    return master;
}

bool PseudoTerminal::waitFor(int fd, short events, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        // Events come before the poll, so the port end can write what the poll then looks for;
        // even a time-out of 0 gets one round of both.
        QCoreApplication::processEvents();
        pollfd request{fd, events, 0};
        const int ready = poll(&request, 1, PollSliceMs);
        if (ready > 0 && (request.revents & events))
            return true;
        // EINTR is only an interrupted wait and goes another round.
        if (ready < 0 && errno != EINTR)
            return false;
    } while (!deadline.hasExpired());
    return false;
}

bool PseudoTerminal::write(const QByteArray& bytes, int timeoutMs) {
    const ErrnoKeeper keeper;
    int sent = 0;
    while (master >= 0 && sent < bytes.size()) {
        const ssize_t count =
            ::write(master, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (count > 0) {
            sent += int(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The time-out starts afresh at each wait, so it bounds a stall and not the whole write.
        if (!waitFor(master, POLLOUT, timeoutMs))
            return false;
    }
    return master >= 0;
}

void PseudoTerminal::drainMaster(QByteArray& received, int limit) {
    char chunk[4096];
    while (master >= 0 && received.size() < limit) {
        // Asks for no more than the limit leaves: with a limit of 5000 the first read asks for
        // 4096 bytes and, if they all come, the next for 904. What lies beyond stays for a later
        // call.
        const size_t wanted = size_t(qMin<qint64>(sizeof chunk, qint64(limit) - received.size()));
        const ssize_t count = ::read(master, chunk, wanted);
        if (count <= 0)
            return;
        received.append(chunk, int(count));
    }
}

QByteArray PseudoTerminal::read(int count, int timeoutMs) {
    const ErrnoKeeper keeper;
    QByteArray received;
    const QDeadlineTimer deadline(timeoutMs);
    while (master >= 0 && received.size() < count) {
        drainMaster(received, count);
        // One deadline covers all rounds; each wait gets only the time that is left.
        if (received.size() >= count ||
            !waitFor(master, POLLIN, int(qMax<qint64>(deadline.remainingTime(), 0))))
            break;
    }
    return received;
}

QByteArray PseudoTerminal::readFor(int durationMs) {
    const ErrnoKeeper keeper;
    QByteArray received;
    const QDeadlineTimer deadline(durationMs);
    do {
        drainMaster(received, INT_MAX);
        waitFor(master, POLLIN, int(qMax<qint64>(deadline.remainingTime(), 0)));
    } while (master >= 0 && !deadline.hasExpired());
    // Picks up bytes that came during the last wait.
    drainMaster(received, INT_MAX);
    return received;
}

bool PseudoTerminal::waitForBytesAtPort(int timeoutMs) {
    const ErrnoKeeper keeper;
    return slave >= 0 && waitFor(slave, POLLIN, timeoutMs);
}

bool PseudoTerminal::portSettings(termios* settings) const {
    const ErrnoKeeper keeper;
    return slave >= 0 && tcgetattr(slave, settings) == 0;
}

void PseudoTerminal::closeMaster() {
    const ErrnoKeeper keeper;
    if (master >= 0)
        close(master);
    master = -1;
}
