#ifndef PSEUDOTERMINAL_H
#define PSEUDOTERMINAL_H

#include <QByteArray>
#include <QString>

#include <termios.h>

// A pseudo-terminal standing in for a board's serial port. The viewer opens portName() like any
// serial port; the test plays the board on the master side. Both ends are raw (no echo, no line
// editing, every byte passes unchanged).
//
// The waiting calls keep the Qt event loop running, so that a QSerialPort on the other end,
// which only moves bytes from the event loop, goes on reading and writing meanwhile.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // False if the system refused a pseudo-terminal; portName() is then empty.
    bool isOpen() const;
    // The path of the port end, e.g. /dev/pts/3.
    QString portName() const;
    // The board's end, non-blocking; -1 once closed.
    int masterDescriptor() const;

    // Writes all of bytes as the board; false if the master is closed or stays full.
    bool write(const QByteArray& bytes, int timeoutMs = DefaultTimeoutMs);
    // Returns as soon as count bytes have arrived from the port side, or with what arrived when
    // the time-out ends.
    QByteArray read(int count, int timeoutMs = DefaultTimeoutMs);
    // Everything the port side sends during the whole of durationMs.
    QByteArray readFor(int durationMs);
    // True once bytes written by the board can be read at the port, without taking them.
    bool waitForBytesAtPort(int timeoutMs = DefaultTimeoutMs);

    // The line settings that the port end has now (speed, framing, flow control).
    bool portSettings(termios* settings) const;

    // Pulls the board's plug: the port end sees a hang-up.
    void closeMaster();

    static constexpr int DefaultTimeoutMs = 5000;

private:
    // Waits for events on fd for at most timeoutMs, keeping the event loop running.
    bool waitFor(int fd, short events, int timeoutMs);
    // Takes what the master holds now, up to limit bytes, into received.
    void drainMaster(QByteArray& received, int limit);

    int master = -1;
    // Kept open so that the port end stays alive while the viewer has it closed.
    int slave = -1;
    QString slaveName;
};

#endif // PSEUDOTERMINAL_H
