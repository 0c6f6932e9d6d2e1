/*
 * Keeps two byte queues behind the QIODevice interface: fed bytes leave through readData(), and
 * writeData() collects what is written, following a script of accepted counts while one is set.
 */
#include "MemoryDevice.h"

#include "ProtocolCodes.h"

#include <cstring>

MemoryDevice::MemoryDevice(QObject* parent) : QIODevice(parent) {
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void MemoryDevice::feed(const QByteArray& bytes) {
    // Emits no readyRead(), so the test itself has to make the reader look.
    incoming.append(bytes);
}

QByteArray MemoryDevice::written() const {
    return outgoing;
}

QVector<QByteArray> MemoryDevice::writtenFrames() const {
    QVector<QByteArray> frames;
    // A remainder shorter than a command becomes a last, shorter element: one and a half commands
    // give two.
    for (int offset = 0; offset < outgoing.size(); offset += Frame::CommandSize)
        frames.append(outgoing.mid(offset, Frame::CommandSize));
    return frames;
}

void MemoryDevice::clearWritten() {
    outgoing.clear();
}

void MemoryDevice::setWriteAcceptance(const QVector<qint64>& counts) {
    acceptance = counts;
}

int MemoryDevice::writeCalls() const {
    return calls;
}

bool MemoryDevice::isSequential() const {
    return true;
}

qint64 MemoryDevice::bytesAvailable() const {
    return incoming.size() + QIODevice::bytesAvailable();
}

qint64 MemoryDevice::readData(char* data, qint64 maxSize) {
    const int count = int(qMin<qint64>(maxSize, incoming.size()));
    std::memcpy(data, incoming.constData(), size_t(count));
    incoming.remove(0, count);
    return count;
}

qint64 MemoryDevice::writeData(const char* data, qint64 maxSize) {
    ++calls;
    qint64 accepted = maxSize;
    if (!acceptance.isEmpty()) {
        // Each call uses up one count, capped at the size offered: counts 3 and 10 make two writes
        // of 5 bytes take 3, then 5.
        accepted = qMin(acceptance.takeFirst(), maxSize);
        if (accepted < 0)
            return -1;
    }
    outgoing.append(data, int(accepted));
    return accepted;
}
