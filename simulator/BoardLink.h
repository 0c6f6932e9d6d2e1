#ifndef BOARDLINK_H
#define BOARDLINK_H

#include <QtGlobal>

#include <vector>

// The board's transmit side. What the firmware queues leaves no faster than the USB link
// carries it; a host that stops reading makes the queue fill up, and what no longer fits is
// dropped, as a board's transmit buffer does.
class BoardLink {
public:
    explicit BoardLink(int capacity);

    // Space for a message of size bytes, queued at the given time in microseconds, to be filled
    // by the caller before the next call; null when the message does not fit and is dropped.
    unsigned char* reserve(int size, qint64 microseconds);
    void append(const unsigned char* message, int size, qint64 microseconds);

    // How many bytes have crossed the link by the given time and wait for the host.
    qint64 available(qint64 microseconds) const;
    qint64 read(char* dest, qint64 maxSize, qint64 microseconds);
    qint64 pending() const;
    // When the last queued byte will have crossed, if the host keeps reading.
    qint64 drainedAt(qint64 microseconds) const;

private:
    std::vector<unsigned char> queue;
    size_t head = 0;
    int capacity;
    // The time up to which the link has been busy carrying bytes.
    qint64 linkClock = 0;
};

#endif // BOARDLINK_H
