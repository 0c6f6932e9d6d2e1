#ifndef MEMORYDEVICE_H
#define MEMORYDEVICE_H

#include <QByteArray>
#include <QIODevice>
#include <QVector>

// A sequential in-memory device standing in for the serial port: the test queues the board's
// bytes with feed() and reads back everything the viewer wrote.
class MemoryDevice : public QIODevice {
    Q_OBJECT
public:
    explicit MemoryDevice(QObject* parent = nullptr);

    void feed(const QByteArray& bytes);
    QByteArray written() const;
    // Splits what was written into command frames, one per element.
    QVector<QByteArray> writtenFrames() const;
    void clearWritten();
    // The counts that successive write calls accept (negative: report an error); once they are
    // used up, every write is accepted whole.
    void setWriteAcceptance(const QVector<qint64>& counts);
    int writeCalls() const;

    bool isSequential() const override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QByteArray incoming;
    QByteArray outgoing;
    QVector<qint64> acceptance;
    int calls = 0;
};

#endif // MEMORYDEVICE_H
