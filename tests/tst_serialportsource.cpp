#include "BatchedSerialPort.h"
#include "PseudoTerminal.h"
#include "SerialPortSource.h"
#include "TestStep.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

constexpr int StreamBytes = 64 * 1024;
constexpr int ArrivalTimeoutMs = 10000;

// Bytes that show a reordered, repeated or missing piece: no stretch of them repeats within
// the stream.
QByteArray countingStream(int size) {
    QByteArray bytes(size, '\0');
    quint32 state = 0x12345678u;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// What the port announced, read the way the protocol reads it: everything at each readyRead.
struct Reader {
    explicit Reader(QIODevice* port) : device(port) {
        QObject::connect(device, &QIODevice::readyRead, [this] {
            ++announcements;
            if (lastBatchBytes < BatchedSerialPort::LargeBatchBytes)
                ++announcementsAfterSmallBatches;
            const QByteArray batch = device->readAll();
            lastBatchBytes = batch.size();
            received += batch;
            if (afterRead)
                afterRead();
        });
    }
    QIODevice* device;
    QByteArray received;
    int announcements = 0;
    // A small batch is followed by the next no sooner than a batch period later; the first
    // announcement counts as one of these.
    int announcementsAfterSmallBatches = 0;
    qint64 lastBatchBytes = 0;
    std::function<void()> afterRead;
};

} // namespace

class SerialPortSourceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void streamArrivesWholeInOrderAndInBatches_data();
    void streamArrivesWholeInOrderAndInBatches();
    void lastBytesOfABurstArriveWithoutMoreComing();
    void boardLostDuringABatchIsReported();
    void writtenBytesGoOutWhenWaitedFor();

private:
    void openPort();

    std::unique_ptr<PseudoTerminal> board;
    std::unique_ptr<SerialPortSource> source;
    std::unique_ptr<QIODevice> port;
};

void SerialPortSourceTest::init() {
    board = std::make_unique<PseudoTerminal>();
    QVERIFY(board->isOpen());
    const QString path = board->portName();
    source = std::make_unique<SerialPortSource>([path] { return QStringList{path}; });
}

void SerialPortSourceTest::cleanup() {
    port.reset();
    source.reset();
    board.reset();
}

void SerialPortSourceTest::openPort() {
    PortOpening opening = source->open(board->portName());
    QVERIFY2(opening.device, qPrintable(opening.errorString));
    port = std::move(opening.device);
}

void SerialPortSourceTest::streamArrivesWholeInOrderAndInBatches_data() {
    QTest::addColumn<int>("pieceBytes");
    // A full-speed USB board hands over a few dozen bytes at a time.
    QTest::newRow("pieces of a USB packet") << 47;
    QTest::newRow("single bytes") << 1;
    QTest::newRow("pieces larger than the terminal holds") << 6000;
}

// The board writes piece after piece while the viewer's event loop runs between them, the worst
// case for a port that announces each piece it is woken for.
void SerialPortSourceTest::streamArrivesWholeInOrderAndInBatches() {
    QFETCH(int, pieceBytes);
    STEP(openPort());
    Reader reader(port.get());
    const QByteArray sent = countingStream(pieceBytes == 1 ? StreamBytes / 16 : StreamBytes);

    QElapsedTimer clock;
    clock.start();
    for (int offset = 0; offset < sent.size(); offset += pieceBytes) {
        QVERIFY(board->write(sent.mid(offset, pieceBytes)));
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(reader.received.size(), sent.size(), ArrivalTimeoutMs);
    const qint64 elapsedMs = clock.elapsed();
    QVERIFY(reader.received == sent);

    // One announcement may start each batch period, and one more the stream.
    const qint64 most = elapsedMs / BatchedSerialPort::BatchMilliseconds + 2;
    QVERIFY2(reader.announcementsAfterSmallBatches <= most,
             qPrintable(QString("%1 announcements after small batches in %2 ms")
                            .arg(reader.announcementsAfterSmallBatches)
                            .arg(elapsedMs)));
}

// Each piece is written as soon as the last one was read, so it comes while a batch gathers and
// nothing follows it: it must be announced all the same.
void SerialPortSourceTest::lastBytesOfABurstArriveWithoutMoreComing() {
    STEP(openPort());
    Reader reader(port.get());
    constexpr int Pieces = 200;
    const QByteArray sent = countingStream(Pieces);
    int written = 1;
    reader.afterRead = [&] {
        if (written < Pieces && reader.received.size() == written) {
            QCOMPARE(::write(board->masterDescriptor(), sent.constData() + written, 1), ssize_t(1));
            ++written;
        }
    };
    QVERIFY(board->write(sent.left(1)));
    QTRY_COMPARE_WITH_TIMEOUT(reader.received.size(), Pieces, ArrivalTimeoutMs);
    QVERIFY(reader.received == sent);
}

// The plug is pulled right after bytes were read, while the port gathers the next batch.
void SerialPortSourceTest::boardLostDuringABatchIsReported() {
    STEP(openPort());
    Reader reader(port.get());
    QSignalSpy lost(source.get(), &PortSource::deviceLost);
    reader.afterRead = [this] { board->closeMaster(); };
    QVERIFY(board->write("last words"));
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, ArrivalTimeoutMs);
    QCOMPARE(lost.first().first().value<QIODevice*>(), port.get());
    QCOMPARE(reader.received, QByteArray("last words"));
}

// Without the event loop, as a program does that sends its last command and ends.
void SerialPortSourceTest::writtenBytesGoOutWhenWaitedFor() {
    STEP(openPort());
    const QByteArray command = countingStream(7);
    QCOMPARE(port->write(command), qint64(command.size()));
    QVERIFY(port->waitForBytesWritten(ArrivalTimeoutMs));
    QCOMPARE(port->bytesToWrite(), qint64(0));
    QCOMPARE(board->read(command.size()), command);
}

QTEST_GUILESS_MAIN(SerialPortSourceTest)
#include "tst_serialportsource.moc"
