/*
 * Models the link by arithmetic on byte counts, with no timer of its own. Queuing a message
 * extends the current busy run or starts a new one, and how much has crossed by a given time
 * follows from the time since that run began. Reading takes crossed bytes from the front of the
 * queue and leaves the rest, so the callers' times must all be on one microsecond scale.
 */
#include "BoardLink.h"

#include "BoardHardware.h"

#include <cstring>
#include <limits>

namespace {

qint64 bytesPerSecondOf(LinkSpeed speed) {
    switch (speed) {
    case LinkSpeed::High:
        return BoardHardware::HighSpeedBytesPerSecond;
    case LinkSpeed::Unpaced:
        return 0;
    case LinkSpeed::Full:
        break;
    }
    return BoardHardware::FullSpeedBytesPerSecond;
}

} // namespace

BoardLink::BoardLink(int queueCapacity, LinkSpeed speed)
    : capacity(queueCapacity), bytesPerSecond(bytesPerSecondOf(speed)) {}

unsigned char* BoardLink::reserve(int size, qint64 microseconds) {
    // Bytes that have crossed but are still unread count against the capacity too.
    if (size < 0 || pending() + size > capacity)
        return nullptr;
    // An idle link does not save up time: the message starts crossing when it is queued.
    if (runEnd() <= microseconds) {
        // At full speed, 64 bytes queued at 100 keep the link busy until 164: a message at 150
        // joins that run, one at 200 starts its own.
        runStart = microseconds;
        // Taken before size is added, so that the new message belongs to the run it starts.
        runStartBytes = queuedBytes;
    }
    queuedBytes += size;
    const size_t end = queue.size();
    queue.resize(end + size_t(size));
    return queue.data() + end;
}

void BoardLink::append(const unsigned char* message, int size, qint64 microseconds) {
    unsigned char* space = reserve(size, microseconds);
    if (space)
        std::memcpy(space, message, size_t(size));
}

qint64 BoardLink::available(qint64 microseconds) const {
    const qint64 crossed = runStartBytes + qMin(queuedBytes - runStartBytes,
                                                transmittableBytes(microseconds - runStart));
    return qBound<qint64>(0, crossed - readBytes, pending());
}

qint64 BoardLink::read(char* dest, qint64 maxSize, qint64 microseconds) {
    const qint64 count = qMin(maxSize, available(microseconds));
    if (count <= 0)
        return 0;
    std::memcpy(dest, queue.data() + head, size_t(count));
    head += size_t(count);
    readBytes += count;
    // Compacting only once the read part outweighs the rest keeps the copying linear.
    if (head == queue.size()) {
        queue.clear();
        head = 0;
    } else if (head > queue.size() / 2) {
        queue.erase(queue.begin(), queue.begin() + qptrdiff(head));
        head = 0;
    }
    return count;
}

qint64 BoardLink::pending() const {
    return qint64(queue.size() - head);
}

qint64 BoardLink::transmitMicroseconds(qint64 bytes) const {
    if (bytesPerSecond == 0)
        return 0;
    return bytes * BoardHardware::MicrosecondsPerSecond / bytesPerSecond;
}

qint64 BoardLink::transmittableBytes(qint64 microseconds) const {
    // Time sets no limit here; available() cuts this down to what is queued.
    if (bytesPerSecond == 0)
        return std::numeric_limits<qint64>::max();
    return microseconds * bytesPerSecond / BoardHardware::MicrosecondsPerSecond;
}

qint64 BoardLink::drainedAt(qint64 microseconds) const {
    if (pending() == 0)
        return microseconds;
    // Crossed bytes the host has not read keep pending() above zero after the run has ended; the
    // given time is then the answer.
    return qMax(microseconds, runEnd());
}

qint64 BoardLink::runEnd() const {
    return runStart + transmitMicroseconds(queuedBytes - runStartBytes);
}
