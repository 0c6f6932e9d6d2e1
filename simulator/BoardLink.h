#ifndef BOARDLINK_H
#define BOARDLINK_H

#include "LinkSpeed.h"

#include <QtGlobal>

#include <vector>

// The board's transmit side. What the firmware queues leaves no faster than the USB link
// carries it; a host that stops reading makes the queue fill up, and what no longer fits is
// dropped, as a board's transmit buffer does.
class BoardLink {
public:
    BoardLink(int capacity, LinkSpeed speed);

    // Space for a message of size bytes, queued at the given time in microseconds, to be filled
    // by the caller before the next call; null when the message does not fit and is dropped.
    unsigned char* reserve(int size, qint64 microseconds);
    void append(const unsigned char* message, int size, qint64 microseconds);

    // How many bytes have crossed the link by the given time and wait for the host.
    qint64 available(qint64 microseconds) const;
    qint64 read(char* dest, qint64 maxSize, qint64 microseconds);
    qint64 pending() const;
    // When the last queued byte will have crossed.
    qint64 drainedAt(qint64 microseconds) const;

private:
    qint64 transmitMicroseconds(qint64 bytes) const;
    qint64 transmittableBytes(qint64 microseconds) const;
    qint64 runEnd() const;

    std::vector<unsigned char> queue;
    size_t head = 0;
    int capacity;
    // 0 for an unpaced link.
    qint64 bytesPerSecond;
    // Bytes cross the link one after the other from when they are queued, whether the host
    // reads them or not. The link has been busy without a pause since runStart, carrying what
    // was queued since the count stood at runStartBytes; all bytes queued before had crossed.
    // Counting bytes rather than advancing a clock per read keeps a speed whose byte time is
    // not a whole number of microseconds exact.
    qint64 runStart = 0;
    qint64 runStartBytes = 0;
    qint64 queuedBytes = 0;
    qint64 readBytes = 0;
};

#endif // BOARDLINK_H
