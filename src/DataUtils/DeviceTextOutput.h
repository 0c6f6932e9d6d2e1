#ifndef DEVICETEXTOUTPUT_H
#define DEVICETEXTOUTPUT_H

#include <QByteArray>
#include <QElapsedTimer>

#include <cstddef>
#include <cstdint>

// Passes the text a board prints outside frames on to a file descriptor (standard output) as it
// comes, unbuffered, so that every line is out when it ends. The parser calls it on the GUI
// thread, so it never waits: what the descriptor cannot take at once (a pipe nobody reads) is
// dropped, and so is what exceeds a steady rate (a board printing megabytes a second would fill the
// disk of a redirected output). Dropped bytes are counted and the count is written once writing
// goes on.
class DeviceTextOutput {
public:
    explicit DeviceTextOutput(int descriptor);

    void write(const unsigned char* text, std::size_t length);
    std::uint64_t droppedBytes() const { return dropped; }

    static constexpr double BytesPerSecond = 32.0 * 1024.0;
    // What may go out at once after a quiet spell.
    static constexpr double BurstBytes = 64.0 * 1024.0;

private:
    bool take(std::size_t bytes);
    std::size_t writeWithoutWaiting(const char* data, std::size_t length);
    bool reportDropped();

    int descriptor;
    QElapsedTimer clock;
    double budget = BurstBytes;
    qint64 refilledAtMs = 0;
    std::uint64_t dropped = 0;
    std::uint64_t reported = 0;
};

#endif // DEVICETEXTOUTPUT_H
