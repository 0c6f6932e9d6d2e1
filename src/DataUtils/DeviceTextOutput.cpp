#include "DeviceTextOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <limits.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr double MillisecondsPerSecond = 1000.0;

} // namespace

DeviceTextOutput::DeviceTextOutput(int outputDescriptor) : descriptor(outputDescriptor) {
    clock.start();
}

void DeviceTextOutput::write(const unsigned char* text, std::size_t length) {
    if (length == 0)
        return;
    if (!reportDropped() || !take(length)) {
        dropped += length;
        return;
    }
    const std::size_t written = writeWithoutWaiting(reinterpret_cast<const char*>(text), length);
    // What did not go out costs nothing of the rate.
    budget += double(length - written);
    dropped += length - written;
}

// The count of what was lost goes out before any later text, so that the output shows where the
// gap is; true when nothing is left to report.
bool DeviceTextOutput::reportDropped() {
    if (dropped == reported)
        return true;
    const QByteArray note = "[" + QByteArray::number(qulonglong(dropped - reported)) +
                            " bytes of device text dropped]\n";
    if (!take(std::size_t(note.size())) ||
        writeWithoutWaiting(note.constData(), std::size_t(note.size())) != std::size_t(note.size()))
        return false;
    reported = dropped;
    return true;
}

// A budget that refills at the steady rate, up to the burst.
bool DeviceTextOutput::take(std::size_t bytes) {
    const qint64 now = clock.elapsed();
    budget = std::min(BurstBytes,
                      budget + double(now - refilledAtMs) * BytesPerSecond / MillisecondsPerSecond);
    refilledAtMs = now;
    if (double(bytes) > budget)
        return false;
    budget -= double(bytes);
    return true;
}

// Writes as much as the descriptor takes without waiting: it is asked before each piece, and a
// pipe that reports room takes PIPE_BUF bytes at once.
std::size_t DeviceTextOutput::writeWithoutWaiting(const char* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        pollfd ready{descriptor, POLLOUT, 0};
        if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0)
            break;
        const ssize_t written =
            ::write(descriptor, data + done, std::min<std::size_t>(length - done, PIPE_BUF));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += std::size_t(written);
    }
    return done;
}
