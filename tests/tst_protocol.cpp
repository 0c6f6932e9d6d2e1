/*
 * Feeds byte streams to the parser through a device in memory and checks the frames it announces,
 * the text it prints and the frames it writes. Bytes are parsed when a test calls processData()
 * after feeding the device, so the test decides where a stream is cut. A reply or command frame is
 * 0xFE, a four-byte value with the lowest byte first, a code and a function id. A transfer frame
 * is 0xFF, a channel, a two-byte size with the lowest byte first and the payload. Bytes outside
 * frames are text for standard output.
 */
#include "MemoryDevice.h"
#include "Protocol.h"
#include "StdoutCapture.h"
#include "WireFrames.h"

#include <QRandomGenerator>
#include <QtTest>

#include <functional>

namespace {

// fromHex() skips characters that are not hex digits, so a space may set off parts of a frame:
// "FE10270000 4602" gives seven bytes.
QByteArray bytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

using WireFrames::transferFrame;

// Replies have the layout of commands: value 10000, code 'F' and function 2 give FE 10 27 00 00 46
// 02.
QByteArray replyFrame(quint32 value, char code, int functionId) {
    return WireFrames::commandFrame(static_cast<unsigned char>(code), functionId, value);
}

// Every byte value, 0xFE and 0xFF included, in an order that shows misplaced blocks.
QByteArray patternPayload(int size) {
    QByteArray payload(size, 0);
    // i * 7 alone would repeat every 256 bytes. Adding i / 256 shifts each block by one, so index
    // 0 holds 0 but index 256 holds 1, and swapped blocks differ.
    for (int i = 0; i < size; ++i)
        payload[i] = char((i * 7 + i / 256) & 0xFF);
    return payload;
}

QString transferEvent(int textBytes, int channel, const QByteArray& payload) {
    return QString("%1 transfer %2: %3").arg(textBytes).arg(channel).arg(QString(payload.toHex()));
}

// The value is padded to eight hex digits: 7 text bytes, function 1, code 'S' and value 1 give "7
// reply 1 S 00000001".
QString replyEvent(int textBytes, int functionId, char code, quint32 value) {
    return QString("%1 reply %2 %3 %4")
        .arg(textBytes)
        .arg(functionId)
        .arg(QChar(code))
        .arg(value, 8, 16, QChar('0'));
}

// Records what the parser announces, each event prefixed with the number of text bytes that
// reached standard output before it, so that text and frames are checked in order.
class EventRecorder : public QObject {
public:
    // Keeps references, so the parser and the capture must outlive the recorder. The tests declare
    // it after both.
    EventRecorder(Protocol& parser, const StdoutCapture& output)
        : protocol(parser), capture(output) {
        // All objects live in one thread, so the recorder runs while the signal is being emitted
        // and the text count belongs to that very point of the stream.
        connect(&protocol, &Protocol::binaryReceived, this, &EventRecorder::recordTransfer);
        connect(&protocol, &Protocol::commandReceived, this, &EventRecorder::recordReply);
    }

    QStringList events;

private:
    int textBytes() const {
        // Text still held in the stdio buffer would be missing from the count.
        std::fflush(stdout);
        return capture.flushedText().size();
    }

    // Asks for all 256 channels, so that a transfer found under none or under several becomes an
    // event that matches no expected list.
    void recordTransfer() {
        QList<int> owners;
        for (int channel = 0; channel < 256; ++channel) {
            if (protocol.popTransfer(channel))
                owners.append(channel);
        }
        if (owners.size() != 1) {
            events.append(QString("transfer for %1 channels").arg(owners.size()));
            return;
        }
        // The search above has not used the transfer up: popTransfer() returns it again for the
        // same channel.
        const BinaryTransfer* transfer = protocol.popTransfer(owners.first());
        const QByteArray payload(reinterpret_cast<const char*>(transfer->getData()),
                                 transfer->getSize());
        events.append(transferEvent(textBytes(), transfer->getChannel(), payload));
    }

    void recordReply() {
        const CommandRecord* reply = protocol.getLastCommand();
        events.append(replyEvent(textBytes(), reply->functionId, char(reply->code), reply->value));
    }

    Protocol& protocol;
    const StdoutCapture& capture;
};

// One way to deliver a stream: the buffer size given to the parser and the function that cuts the
// stream into pieces.
struct Feeding {
    int bufferSize;
    std::function<QVector<QByteArray>(const QByteArray&)> split;
};

QVector<QByteArray> whole(const QByteArray& stream) {
    return {stream};
}

QVector<QByteArray> byteByByte(const QByteArray& stream) {
    QVector<QByteArray> pieces;
    for (char byte : stream)
        pieces.append(QByteArray(1, byte));
    return pieces;
}

// The generator starts from the seed on each call, so a stream is cut the same way in every run
// and a failing row can be repeated.
std::function<QVector<QByteArray>(const QByteArray&)> randomChunks(quint32 seed, int maxChunk) {
    return [seed, maxChunk](const QByteArray& stream) {
        QRandomGenerator random(seed);
        QVector<QByteArray> pieces;
        for (int offset = 0; offset < stream.size();) {
            // The upper bound is exclusive, so sizes run from 1 to maxChunk. A size of 0 would
            // keep the loop from advancing. mid() shortens the last piece to what is left.
            const int size = random.bounded(1, maxChunk + 1);
            pieces.append(stream.mid(offset, size));
            offset += size;
        }
        return pieces;
    };
}

const QMap<QString, Feeding>& feedings() {
    // 70000 bytes have room for the largest frame, 4 header bytes and 65535 of payload. Buffers of
    // 3 and 5 bytes are smaller than a seven-byte reply, so even that is spread over several
    // reads.
    static const QMap<QString, Feeding> all = {
        {"whole", {1024, whole}},
        {"whole in one chunk", {70000, whole}},
        {"whole through a 3-byte buffer", {3, whole}},
        {"byte by byte", {1024, byteByByte}},
        {"random chunks (seed 1)", {1024, randomChunks(1, 16)}},
        {"random chunks (seed 2)", {1024, randomChunks(2, 300)}},
        {"random chunks, 5-byte buffer", {5, randomChunks(3, 40)}},
    };
    return all;
}

} // namespace

class TestProtocol : public QObject {
    Q_OBJECT
private slots:
    void parsesStreamsAlikeHoweverSplit_data();
    void parsesStreamsAlikeHoweverSplit();
    void writesCommandFrames_data();
    void writesCommandFrames();
    void retriesPartialWrites_data();
    void retriesPartialWrites();
    void withoutDeviceDoesNothing();
    void setDeviceAbandonsFrameInProgress_data();
    void setDeviceAbandonsFrameInProgress();
    void flushesDeviceTextAtLineEnd();
    void listenersMaySendFromInsideTheParseLoop();
    void transferStaysUntilNextTransferFrame();
    void leavesBytesArrivingDuringParsingForNextRead();
    void stopsReadingDeviceReplacedByListener();
};

void TestProtocol::parsesStreamsAlikeHoweverSplit_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<QVector<QByteArray>>("pieces");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QByteArray>("text");

    struct Case {
        const char* name;
        QByteArray stream;
        QStringList events;
        QByteArray text;
    };
    const QByteArray large = patternPayload(65535);
    // The number at the start of an event counts the text printed before it. In "text between
    // frames" the transfer follows the 5 bytes of "boot\n", and the reply comes 2 bytes later, at
    // 7. An empty transfer is announced when the next byte arrives, but before that byte is
    // handled, hence the 0 in front of it when "A" follows. A transfer on channel 0 is consumed
    // without a signal, and its payload is not printed as text.
    const QVector<Case> cases = {
        {"reply", bytes("FE10270000 4602"), {replyEvent(0, 2, 'F', 10000)}, {}},
        {"reply value with all four bytes set",
         bytes("FE78563412 5301"),
         {replyEvent(0, 1, 'S', 0x12345678)},
         {}},
        {"reply value of frame start bytes",
         bytes("FEFFFEFDFC 4103"),
         {replyEvent(0, 3, 'A', 0xFCFDFEFF)},
         {}},
        {"transfer", bytes("FF010300AABBCC"), {transferEvent(0, 1, bytes("AABBCC"))}, {}},
        {"payload of frame start bytes",
         transferFrame(2, bytes("FEFFFE01FF")) + bytes("FE010000004402"),
         {transferEvent(0, 2, bytes("FEFFFE01FF")), replyEvent(0, 2, 'D', 1)},
         {}},
        {"two transfers",
         transferFrame(1, bytes("0102")) + transferFrame(4, bytes("03")),
         {transferEvent(0, 1, bytes("0102")), transferEvent(0, 4, bytes("03"))},
         {}},
        {"transfers shrinking and growing",
         transferFrame(1, bytes("0102030405")) + transferFrame(2, bytes("06")) +
             transferFrame(1, bytes("0708090A0B0C")),
         {transferEvent(0, 1, bytes("0102030405")), transferEvent(0, 2, bytes("06")),
          transferEvent(0, 1, bytes("0708090A0B0C"))},
         {}},
        {"empty transfer waits for the next byte", bytes("FF050000"), {}, {}},
        {"empty transfer then text", bytes("FF050000 41"), {transferEvent(0, 5, {})}, "A"},
        {"empty transfer then a frame",
         bytes("FF060000") + replyFrame(7, 'S', 6),
         {transferEvent(0, 6, {}), replyEvent(0, 6, 'S', 7)},
         {}},
        {"text", bytes("4F4B0A"), {}, "OK\n"},
        {"channel 0 transfer is not announced", transferFrame(0, bytes("41")), {}, {}},
        {"unfinished transfer", bytes("FF0105000102"), {}, {}},
        {"largest transfer", transferFrame(3, large), {transferEvent(0, 3, large)}, {}},
        {"text between frames",
         "boot\n" + transferFrame(1, bytes("0A0D")) + "ok" + replyFrame(1, 'S', 1) + "!\n",
         {transferEvent(5, 1, bytes("0A0D")), replyEvent(7, 1, 'S', 1)},
         "boot\nok!\n"},
    };

    for (const Case& c : cases) {
        // The expected events and text do not depend on the feeding, so each stream is combined
        // with every one of them.
        for (auto feeding = feedings().cbegin(); feeding != feedings().cend(); ++feeding) {
            const QString row = QString("%1, %2").arg(c.name, feeding.key());
            QTest::newRow(qPrintable(row)) << c.stream << feeding->bufferSize
                                           << feeding->split(c.stream) << c.events << c.text;
        }
    }
}

void TestProtocol::parsesStreamsAlikeHoweverSplit() {
    QFETCH(int, bufferSize);
    QFETCH(QVector<QByteArray>, pieces);
    QFETCH(QStringList, events);
    QFETCH(QByteArray, text);

    Protocol protocol(bufferSize);
    MemoryDevice device;
    StdoutCapture capture;
    EventRecorder recorder(protocol, capture);
    protocol.setDevice(&device);
    for (const QByteArray& piece : pieces) {
        device.feed(piece);
        protocol.processData();
    }
    // Standard output is given back before the comparisons, because QtTest writes its own messages
    // there by default.
    const QByteArray printed = capture.restore();

    QCOMPARE(recorder.events, events);
    QCOMPARE(printed, text);
    // processData() has to read on until the device is empty. With a 3-byte buffer and the stream
    // in one piece, a single call must make many reads.
    QCOMPARE(device.bytesAvailable(), qint64(0));
}

void TestProtocol::writesCommandFrames_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("functionId");
    QTest::addColumn<uint>("value");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("start the oscilloscope")
        << int(Command::Scope::Run) << FunctionId::Scope << 1000u << bytes("FEE80300005301");
    // Value bytes equal to the frame start bytes are sent as they are, without escaping.
    QTest::newRow("all value bytes set")
        << int(Command::Generator::PhaseIncrement) << FunctionId::Generator << 0xFEFF1234u
        << bytes("FE3412FFFE5205");
    // The frame has one byte for the function id, so 0x1202 is sent as 02.
    QTest::newRow("function id above 255 keeps its low byte")
        << int(Command::PWM::DutyCycle) << 0x1202 << 5u << bytes("FE050000004402");
    QTest::newRow("board query") << int(Command::Device::GetItem) << FunctionId::Device
                                 << uint(Command::Query::TargetName) << bytes("FE4E0000004700");
}

void TestProtocol::writesCommandFrames() {
    QFETCH(int, code);
    QFETCH(int, functionId);
    QFETCH(uint, value);
    QFETCH(QByteArray, frame);

    Protocol protocol(1024);
    MemoryDevice device;
    protocol.setDevice(&device);
    // Drops what was written up to here, so that the comparison covers command() alone.
    device.clearWritten();
    protocol.command(static_cast<unsigned char>(code), functionId, value);
    QCOMPARE(device.written().toHex(' '), frame.toHex(' '));
}

void TestProtocol::retriesPartialWrites_data() {
    QTest::addColumn<QVector<qint64>>("acceptance");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("writeCalls");

    const QByteArray frame = bytes("FE01000000530100");
    // The list tells how many bytes the device takes in successive write calls; after its end the
    // device takes whatever it is given. With {3, 1, 2}, six of the seven bytes are gone after
    // three calls and a fourth writes the last one. A call that takes 0 bytes or returns -1 ends
    // the command without another try, and the bytes already written stay written.
    QTest::newRow("accepted whole") << QVector<qint64>{} << frame.left(7) << 1;
    QTest::newRow("accepted in pieces") << QVector<qint64>{3, 1, 2} << frame.left(7) << 4;
    QTest::newRow("accepts nothing") << QVector<qint64>{0} << QByteArray() << 1;
    QTest::newRow("accepts nothing more") << QVector<qint64>{2, 0} << frame.left(2) << 2;
    QTest::newRow("write error") << QVector<qint64>{-1} << QByteArray() << 1;
    QTest::newRow("write error after a piece") << QVector<qint64>{4, -1} << frame.left(4) << 2;
}

void TestProtocol::retriesPartialWrites() {
    QFETCH(QVector<qint64>, acceptance);
    QFETCH(QByteArray, written);
    QFETCH(int, writeCalls);

    Protocol protocol(1024);
    MemoryDevice device;
    protocol.setDevice(&device);
    device.clearWritten();
    // Calls made before the command are subtracted below, so the count is that of command().
    const int callsBefore = device.writeCalls();
    device.setWriteAcceptance(acceptance);
    protocol.command(Command::Scope::Run, FunctionId::Scope, Command::RunValue::Start);
    QCOMPARE(device.written().toHex(' '), written.toHex(' '));
    QCOMPARE(device.writeCalls() - callsBefore, writeCalls);
}

void TestProtocol::withoutDeviceDoesNothing() {
    Protocol protocol(1024);
    int replies = 0;
    connect(&protocol, &Protocol::commandReceived, [&replies] { ++replies; });
    protocol.command(Command::Scope::Run, FunctionId::Scope, Command::RunValue::Start);
    protocol.processData();

    MemoryDevice device;
    protocol.setDevice(&device);
    device.feed(replyFrame(1, 'F', 2));
    // The reply is already waiting when the device is taken away. It must stay there unread, which
    // the byte count at the end confirms.
    protocol.setDevice(nullptr);
    protocol.processData();
    QCOMPARE(replies, 0);
    QCOMPARE(device.bytesAvailable(), qint64(Frame::CommandSize));
}

void TestProtocol::setDeviceAbandonsFrameInProgress_data() {
    // The rows stop the parser at different points of a frame. If that state survived the change
    // of device, the new bytes would be taken for the rest of the old frame: FF010500AA lacks four
    // payload bytes, which "OK\n" and the following 0xFE would fill.
    QTest::addColumn<QByteArray>("cutOff");
    QTest::newRow("transfer header") << bytes("FF01");
    QTest::newRow("transfer payload") << bytes("FF010500AA");
    // This frame is complete but waits for the next byte to be announced, so it has to be dropped
    // as well.
    QTest::newRow("empty transfer") << bytes("FF010000");
    QTest::newRow("reply value") << bytes("FE0102");
    QTest::newRow("reply code") << bytes("FE0102030453");
}

void TestProtocol::setDeviceAbandonsFrameInProgress() {
    QFETCH(QByteArray, cutOff);

    Protocol protocol(1024);
    MemoryDevice first;
    MemoryDevice second;
    StdoutCapture capture;
    EventRecorder recorder(protocol, capture);
    protocol.setDevice(&first);
    first.feed(cutOff);
    protocol.processData();
    protocol.setDevice(&second);
    second.feed("OK\n" + replyFrame(10000, 'F', 2));
    protocol.processData();
    const QByteArray printed = capture.restore();

    QCOMPARE(recorder.events, QStringList{replyEvent(3, 2, 'F', 10000)});
    QCOMPARE(printed, QByteArray("OK\n"));
}

void TestProtocol::flushesDeviceTextAtLineEnd() {
    Protocol protocol(1024);
    MemoryDevice device;
    StdoutCapture capture;
    protocol.setDevice(&device);
    // No EventRecorder here, since it flushes standard output itself and would hide whether the
    // parser does. The reply between "O" and "K" must not disturb the line of text.
    for (const QByteArray& piece : {QByteArray("O"), replyFrame(1, 'S', 1), QByteArray("K\nre")}) {
        device.feed(piece);
        protocol.processData();
    }
    // Taken before restore(), so that it shows what was flushed during parsing. Whether the
    // unfinished "re" is already out is left open; it has to be there at the end.
    const QByteArray flushed = capture.flushedText();
    const QByteArray printed = capture.restore();

    QCOMPARE(flushed.left(3), QByteArray("OK\n"));
    QCOMPARE(printed, QByteArray("OK\nre"));
}

void TestProtocol::listenersMaySendFromInsideTheParseLoop() {
    Protocol protocol(1024);
    MemoryDevice device;
    protocol.setDevice(&device);
    device.clearWritten();
    QStringList seen;
    connect(&protocol, &Protocol::binaryReceived, [&] {
        const BinaryTransfer* transfer = protocol.popTransfer(FunctionId::Scope);
        seen.append(QString(
            QByteArray(reinterpret_cast<const char*>(transfer->getData()), transfer->getSize())
                .toHex()));
        // Sends while the parser is still inside processData(). Both transfers arrive in one
        // piece, so after the first of these calls it must go on correctly with the second frame.
        protocol.command(Command::Scope::Run, FunctionId::Scope, Command::RunValue::Single);
    });
    device.feed(transferFrame(1, bytes("FEFF")) + transferFrame(1, bytes("0102")));
    protocol.processData();

    QCOMPARE(seen, (QStringList{"feff", "0102"}));
    QCOMPARE(device.written().toHex(), bytes("FE020000005301FE020000005301").toHex());
}

void TestProtocol::transferStaysUntilNextTransferFrame() {
    Protocol protocol(1024);
    MemoryDevice device;
    protocol.setDevice(&device);
    QCOMPARE(protocol.popTransfer(FunctionId::Scope), nullptr);

    device.feed(transferFrame(1, bytes("AABBCC")) + replyFrame(5, 'D', 1));
    protocol.processData();
    BinaryTransfer* transfer = protocol.popTransfer(FunctionId::Scope);
    QVERIFY(transfer);
    // Asking does not remove the transfer: the same pointer comes back, and the reply parsed after
    // it has not displaced it.
    QCOMPARE(protocol.popTransfer(FunctionId::Scope), transfer);
    QCOMPARE(protocol.popTransfer(FunctionId::PWM), nullptr);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(transfer->getData()), transfer->getSize()),
             bytes("AABBCC"));

    // The start and channel bytes of a new transfer are enough to make the earlier one
    // unavailable, well before the new payload. Whoever needs the data must take it before more is
    // parsed.
    device.feed(bytes("FF02"));
    protocol.processData();
    QCOMPARE(protocol.popTransfer(FunctionId::Scope), nullptr);
}

void TestProtocol::leavesBytesArrivingDuringParsingForNextRead() {
    Protocol protocol(1024);
    MemoryDevice device;
    protocol.setDevice(&device);
    int replies = 0;
    connect(&protocol, &Protocol::commandReceived, [&] {
        // The second reply arrives while the first is being announced. processData() leaves it for
        // the next call, so a device that keeps delivering cannot hold it in its loop.
        if (++replies == 1)
            device.feed(replyFrame(2, 'D', 2));
    });
    device.feed(replyFrame(1, 'D', 2));
    protocol.processData();
    QCOMPARE(replies, 1);
    protocol.processData();
    QCOMPARE(replies, 2);
    QCOMPARE(protocol.getLastCommand()->value, 2u);
}

void TestProtocol::stopsReadingDeviceReplacedByListener() {
    // The buffer holds exactly one reply, so the second is still in the first device when the
    // listener switches. With a larger buffer both would be read at once and the bytes left would
    // prove nothing.
    Protocol protocol(Frame::CommandSize);
    MemoryDevice first;
    MemoryDevice second;
    protocol.setDevice(&first);
    int replies = 0;
    connect(&protocol, &Protocol::commandReceived, [&] {
        ++replies;
        protocol.setDevice(&second);
    });
    first.feed(replyFrame(1, 'F', 2) + replyFrame(2, 'F', 2));
    protocol.processData();
    QCOMPARE(replies, 1);
    QCOMPARE(first.bytesAvailable(), qint64(Frame::CommandSize));
}

// The parser needs no widgets, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
