#ifndef BATCHEDSERIALPORT_H
#define BATCHEDSERIALPORT_H

#include <QIODevice>
#include <QTimer>

#include <memory>

class QSerialPort;

// An open serial port whose received bytes are announced in batches. A full-speed USB board
// hands the system a few dozen bytes at a time, and a port that wakes and announces each piece
// spends most of its time in the kernel. This one announces the first bytes after a quiet spell
// at once, then at most once per batch period while bytes keep coming in small pieces: every
// byte in order, none later than one period after it arrived. A read that already brings a
// large batch means the system holds bytes back until they are read (a terminal keeps only a
// few kilobytes), so the next is announced at once and a fast board is not slowed down. A board
// that goes away is reported at once, by the port's own errorOccurred.
class BatchedSerialPort : public QIODevice {
    Q_OBJECT
public:
    // Takes over an open port.
    explicit BatchedSerialPort(std::unique_ptr<QSerialPort> openPort);
    ~BatchedSerialPort() override;

    QSerialPort* serialPort() const { return port.get(); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    void close() override;
    bool waitForBytesWritten(int msecs) override;

    // The longest that a received byte waits before it is announced.
    static constexpr int BatchMilliseconds = 1;
    // An announcement of at least this many bytes is followed by the next without a batch.
    static constexpr qint64 LargeBatchBytes = 2048;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    void portReadyRead();
    void startGathering();
    void endBatch();
    bool systemHoldsBytes() const;
    void announce();

    std::unique_ptr<QSerialPort> port;
    QTimer batchTimer;
    // Between the first byte of a batch and the end of its period: the port holds that byte
    // and takes no more from the system, so the rest gathers there and comes in one read.
    bool gathering = false;
};

#endif // BATCHEDSERIALPORT_H
