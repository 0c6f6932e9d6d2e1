#include "BatchedSerialPort.h"

#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

namespace {

// A port whose read buffer is full stops taking bytes from the system until it is read or its
// limit changes. Limited to one byte, the port notices that bytes came without reading them.
constexpr qint64 NoticeLimit = 1;
constexpr qint64 NoLimit = 0;

} // namespace

BatchedSerialPort::BatchedSerialPort(std::unique_ptr<QSerialPort> openPort)
    : port(std::move(openPort)) {
    batchTimer.setSingleShot(true);
    batchTimer.setTimerType(Qt::PreciseTimer);
    batchTimer.setInterval(BatchMilliseconds);
    connect(&batchTimer, &QTimer::timeout, this, &BatchedSerialPort::endBatch);
    connect(port.get(), &QSerialPort::readyRead, this, &BatchedSerialPort::portReadyRead);
    connect(port.get(), &QSerialPort::bytesWritten, this, &QIODevice::bytesWritten);
    QIODevice::open(port->openMode() | QIODevice::Unbuffered);
    port->setReadBufferSize(NoLimit);
}

BatchedSerialPort::~BatchedSerialPort() = default;

qint64 BatchedSerialPort::bytesAvailable() const {
    return port->bytesAvailable() + QIODevice::bytesAvailable();
}

qint64 BatchedSerialPort::bytesToWrite() const {
    return port->bytesToWrite();
}

void BatchedSerialPort::close() {
    batchTimer.stop();
    gathering = false;
    port->close();
    QIODevice::close();
}

// A program that ends right after its last command waits for it to go out.
bool BatchedSerialPort::waitForBytesWritten(int msecs) {
    return port->waitForBytesWritten(msecs);
}

qint64 BatchedSerialPort::readData(char* data, qint64 maxSize) {
    const qint64 count = port->read(data, maxSize);
    if (count < 0)
        setErrorString(port->errorString());
    return count;
}

qint64 BatchedSerialPort::writeData(const char* data, qint64 maxSize) {
    const qint64 count = port->write(data, maxSize);
    if (count < 0)
        setErrorString(port->errorString());
    return count;
}

// The first bytes after a quiet spell are announced at once; then a batch gathers, unless
// these bytes were a batch already.
void BatchedSerialPort::portReadyRead() {
    if (gathering)
        return;
    const bool large = port->bytesAvailable() >= LargeBatchBytes;
    announce();
    if (!large)
        startGathering();
}

void BatchedSerialPort::startGathering() {
    gathering = true;
    port->setReadBufferSize(NoticeLimit);
    batchTimer.start();
}

void BatchedSerialPort::endBatch() {
    gathering = false;
    const bool noticed = port->bytesAvailable() > 0;
    port->setReadBufferSize(NoLimit);
    if (!noticed)
        return;
    // The port's read takes everything that gathered in one call and comes back through
    // portReadyRead, which announces it and decides on the next batch.
    if (systemHoldsBytes() && port->waitForReadyRead(0))
        return;
    announce();
    startGathering();
}

// Asked of the system rather than found out by waiting: a wait that finds nothing is reported
// by the port as a time-out error.
bool BatchedSerialPort::systemHoldsBytes() const {
#ifdef Q_OS_UNIX
    int waiting = 0;
    // A port that fails the question may have lost its board: the read finds that out.
    return ::ioctl(int(port->handle()), FIONREAD, &waiting) < 0 || waiting > 0;
#else
    return true;
#endif
}

void BatchedSerialPort::announce() {
    if (bytesAvailable() > 0)
        emit readyRead();
}
