// Records the seed corpora of the fuzz targets from the simulated board: it sends the board the
// commands the viewer sends, lets a stepped clock run, and writes what the board answers in the
// input layout of each target. The board and its noise are seeded, so the seeds are the same on
// every run.
//
//     kelvra-fuzz-seeds <corpus folder>

#include "FuzzRecords.h"
#include "ProtocolCodes.h"
#include "SimulatedBoard.h"
#include "SteppedBoardClock.h"
#include "WireFrames.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QVector>

#include <cstdio>

namespace {

// Plays the viewer's side against one simulated board and turns the answers into seed files. A
// single bench runs the recordings one after another, each a set of commands followed by clock
// time whose output is gathered as a raw byte stream. That stream is either cut into chunks as it
// stands or split into transfers and replies, which the input builders repack as records for one
// target. Board and clock state carries over between recordings, so changing the order or length
// of one can change the seeds after it.
constexpr qint64 StepMicroseconds = 1000;
constexpr int ReadChunk = 4096;
// Chunk sizes of the recorded streams, so that frames are cut at every kind of place.
constexpr int ChunkSizes[] = {1, 3, 64, 700, 5, 2, 1024};
// These two must agree with ReplyKind and CodeShift in fuzz_instruments.cpp, or the target reads
// the recorded replies as something else.
constexpr unsigned char ReplyKind = 0x80;
constexpr int ReplyCodeShift = 4;
constexpr int CaptureHeaderBytes = 9;

struct TransferFrame {
    int channel;
    QByteArray payload;
};

struct ReplyFrame {
    unsigned char code;
    int functionId;
    quint32 value;
};

// Each list keeps the order of arrival, but how transfers and replies were interleaved is lost.
struct Received {
    QVector<TransferFrame> transfers;
    QVector<ReplyFrame> replies;
};

// The simulated board behind a clock that moves only when the recording says so.
class Bench {
public:
    Bench() : board(clock, SimulatedBoard::DefaultSeed) {}

    void send(unsigned char code, int functionId, quint32 value) {
        const QByteArray frame = WireFrames::commandFrame(code, functionId, value);
        board.receive(frame.constData(), frame.size());
    }

    // Everything the board sends during the given time, read as a host reads its port.
    QByteArray run(qint64 microseconds) {
        QByteArray received;
        // The bound is inclusive and reading comes before the clock step: run(0) reads once and
        // advances 1 ms, and run(10000) makes 11 passes. What the last step brings due stays in
        // the board for the next call.
        for (qint64 waited = 0; waited <= microseconds; waited += StepMicroseconds) {
            char chunk[ReadChunk];
            qint64 count;
            // Drains the board before time moves on, so output larger than one chunk is not left
            // behind.
            while ((count = board.read(chunk, ReadChunk)) > 0)
                received.append(chunk, int(count));
            clock.advance(StepMicroseconds);
        }
        return received;
    }

private:
    // Must stay declared before the board, whose constructor is given the clock.
    SteppedBoardClock clock;
    SimulatedBoard board;
};

quint32 littleEndian32(const QByteArray& bytes, int at) {
    quint32 value = 0;
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended and setting the
    // higher bits.
    for (int i = 0; i < 4; ++i)
        value |= quint32(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// The frames of a clean stream from the board; device text is skipped.
Received framesOf(const QByteArray& stream) {
    Received received;
    int at = 0;
    // Jumping over whole frames keeps a payload byte that equals a marker from being taken for a
    // frame start. There is no resynchronisation, so the stream has to begin at a frame boundary
    // or in text without marker bytes.
    while (at < stream.size()) {
        const auto marker = static_cast<unsigned char>(stream[at]);
        if (marker == Frame::TransferStart && at + Frame::TransferHeaderSize <= stream.size()) {
            // The length is little-endian: bytes 0x2C 0x01 give 300. If the stream ends inside the
            // payload, mid() returns what is there and the loop ends.
            const int size = static_cast<unsigned char>(stream[at + 2]) |
                             static_cast<unsigned char>(stream[at + 3]) << 8;
            received.transfers.append({static_cast<unsigned char>(stream[at + 1]),
                                       stream.mid(at + Frame::TransferHeaderSize, size)});
            at += Frame::TransferHeaderSize + size;
        } else if (marker == Frame::ReplyStart && at + Frame::CommandSize <= stream.size()) {
            // A reply holds its value in bytes 1 to 4, then the code, then the function id.
            received.replies.append({static_cast<unsigned char>(stream[at + 5]),
                                     static_cast<unsigned char>(stream[at + 6]),
                                     littleEndian32(stream, at + 1)});
            at += Frame::CommandSize;
        } else {
            // Steps over one byte of text, or of a header cut off by the end of the stream.
            ++at;
        }
    }
    return received;
}

QByteArray identify(Bench& bench) {
    QByteArray answers;
    // The same order in which the viewer asks, since the identification target matches answers to
    // queries by position alone.
    for (unsigned char item : {Command::Query::TargetName, Command::Query::SupplyVoltage,
                               Command::Query::ConfigurationName, Command::Query::Capabilities}) {
        bench.send(Command::Device::GetItem, FunctionId::Device, item);
        answers += bench.run(10 * StepMicroseconds);
    }
    return answers;
}

QByteArray runScope(Bench& bench, quint32 channelMask, quint32 samples) {
    bench.send(Command::Scope::SampleRate, FunctionId::Scope, 0x400A); // 10 kHz
    bench.send(Command::Scope::BufferSize, FunctionId::Scope, samples);
    bench.send(Command::Scope::Channels, FunctionId::Scope, channelMask);
    bench.send(Command::Scope::TriggerPosition, FunctionId::Scope, 150);
    bench.send(Command::Scope::TriggerLevel, FunctionId::Scope, 2048);
    bench.send(Command::Scope::TriggerMode, FunctionId::Scope, 2);
    bench.send(Command::Scope::Run, FunctionId::Scope, Command::RunValue::Start);
    const QByteArray captured = bench.run(120 * StepMicroseconds);
    // Stopping ends the capture before the next recording sets up its own; the run after it
    // collects what the board still had to send.
    bench.send(Command::Scope::Run, FunctionId::Scope, Command::RunValue::Stop);
    return captured + bench.run(20 * StepMicroseconds);
}

// The clock stands still while the commands go out, so all the instruments start at the same
// simulated time. Nothing here stops them again, so they may still be sending in the recording
// that follows.
QByteArray runTimersAndVoltmeter(Bench& bench) {
    bench.send(Command::Generator::Run, FunctionId::Generator, Command::RunValue::Start);
    bench.send(Command::Voltmeter::Samples, FunctionId::Voltmeter, 10);
    bench.send(Command::Voltmeter::Run, FunctionId::Voltmeter, Command::RunValue::Start);
    bench.send(Command::PWM::Frequency, FunctionId::PWM, 1000);
    bench.send(Command::PWM::Run, FunctionId::PWM, Command::RunValue::Start);
    bench.send(Command::PWMInput::Run, FunctionId::PWMInput, Command::RunValue::Start);
    bench.send(Command::PulseCounter::Run, FunctionId::PulseCounter, Command::RunValue::Start);
    return bench.run(1100 * StepMicroseconds);
}

QByteArray streamInput(const QByteArray& stream) {
    QByteArray input;
    int at = 0;
    for (int chunk = 0; at < stream.size(); ++chunk) {
        // With seven sizes and a kind that alternates, each size meets both kinds over two rounds:
        // the 1-byte chunk is number 0 with kind 0, then number 7 with kind 1.
        const int size = ChunkSizes[chunk % int(sizeof ChunkSizes / sizeof ChunkSizes[0])];
        FuzzRecords::append(input, static_cast<unsigned char>(chunk % 2), stream.mid(at, size));
        at += size;
    }
    return input;
}

// Trigger position 15 %, level 1.5 V, 10 kHz, the given averaging, 1024 bins with the window,
// a 3.3 V supply, the oscilloscope's stream limit.
QByteArray captureHeader(unsigned char averaging) {
    const unsigned char header[CaptureHeaderBytes] = {38,   0x5D, 0x74, 146, averaging,
                                                      0x11, 0xE4, 0x0C, 0};
    // The explicit length is needed because the header contains zero bytes, at which a plain C
    // string would end.
    return QByteArray(reinterpret_cast<const char*>(header), CaptureHeaderBytes);
}

QByteArray captureInput(const Received& received, unsigned char channelMask,
                        unsigned char averaging) {
    QByteArray input = captureHeader(averaging);
    for (const TransferFrame& transfer : received.transfers) {
        // Each oscilloscope transfer becomes one record, with the channel mask as its kind.
        if (transfer.channel == FunctionId::Scope)
            FuzzRecords::append(input, channelMask, transfer.payload);
    }
    return input;
}

QByteArray identificationInput(const Received& first, const Received& next) {
    // Kinds as fuzz_identification.cpp reads them modulo 4; 3 has bit 2 clear, so it connects
    // rather than disconnects.
    constexpr unsigned char Answer = 0;
    constexpr unsigned char NextConfiguration = 2;
    constexpr unsigned char Reconnect = 3;
    QByteArray input;
    for (const Received* exchange : {&first, &next}) {
        for (const TransferFrame& transfer : exchange->transfers) {
            if (transfer.channel == FunctionId::Device)
                FuzzRecords::append(input, Answer, transfer.payload);
        }
        // Switching configuration restarts the exchange at the target name, so the second set of
        // answers again meets the queries it belongs to.
        FuzzRecords::append(input, exchange == &first ? NextConfiguration : Reconnect, {});
    }
    return input;
}

QByteArray instrumentsInput(const Received& received) {
    QByteArray input;
    for (const TransferFrame& transfer : received.transfers) {
        // The target computes the channel as 1 + kind % 6, so channel 6 is stored as 5. Channel 0
        // must be left out: it would wrap to 255 and be read as a reply.
        if (transfer.channel != FunctionId::Device)
            FuzzRecords::append(input, static_cast<unsigned char>(transfer.channel - 1),
                                transfer.payload);
    }
    // The index is what gets stored, so these must match the first three entries of ReplyCodes in
    // fuzz_instruments.cpp in the same order.
    constexpr unsigned char Codes[] = {Reply::Scope::BaseFrequency, Reply::Scope::Divisor,
                                       Reply::Scope::InputImpedance};
    for (const ReplyFrame& reply : received.replies) {
        int codeIndex = 0;
        while (codeIndex < 2 && Codes[codeIndex] != reply.code)
            ++codeIndex;
        QByteArray value;
        for (int i = 0; i < 4; ++i)
            value.append(char((reply.value >> (8 * i)) & 0xFF));
        // Index 1 for function 2 gives 0x80 | 0x10 | 2 = 0x92. The function id has to fit in bits
        // 0 to 2, clear of the code's bits.
        const auto kind =
            static_cast<unsigned char>(ReplyKind | codeIndex << ReplyCodeShift | reply.functionId);
        FuzzRecords::append(input, kind, value);
    }
    return input;
}

bool writeSeed(const QString& folder, const QString& target, const QString& name,
               const QByteArray& input) {
    QDir corpus(folder);
    // Succeeds if the folder already exists, and opening with WriteOnly truncates, so a second run
    // replaces the old seeds.
    if (!corpus.mkpath(target))
        return false;
    QFile file(corpus.filePath(target + "/" + name));
    return file.open(QIODevice::WriteOnly) && file.write(input) == input.size();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);

    Bench bench;
    const QByteArray identification = bench.run(0) + identify(bench);
    const QByteArray oneChannel = runScope(bench, 0x1, 200);
    const QByteArray fourChannels = runScope(bench, 0xF, 64);
    const QByteArray timers = runTimersAndVoltmeter(bench);
    bench.send(Command::Device::NextConfiguration, FunctionId::Device, 0);
    // Instruments left running can add their own transfers here; identificationInput keeps just
    // the device channel.
    const QByteArray nextConfiguration = identify(bench);

    const Received oneChannelFrames = framesOf(oneChannel);
    const Received fourChannelFrames = framesOf(fourChannels);
    const Received timerFrames = framesOf(timers);
    // The chain stops at the first failure, leaving the seeds written before it in place.
    const bool written =
        writeSeed(folder, "stream", "identification", streamInput(identification)) &&
        writeSeed(folder, "stream", "scope-one-channel", streamInput(oneChannel)) &&
        writeSeed(folder, "stream", "scope-four-channels", streamInput(fourChannels)) &&
        writeSeed(folder, "stream", "timers-and-voltmeter", streamInput(timers)) &&
        writeSeed(folder, "capture", "one-channel", captureInput(oneChannelFrames, 0x01, 0)) &&
        writeSeed(folder, "capture", "one-channel-averaged",
                  captureInput(oneChannelFrames, 0x01, 4)) &&
        writeSeed(folder, "capture", "four-channels", captureInput(fourChannelFrames, 0x0F, 0)) &&
        writeSeed(folder, "identification", "default-then-next",
                  identificationInput(framesOf(identification), framesOf(nextConfiguration))) &&
        writeSeed(folder, "instruments", "scope", instrumentsInput(oneChannelFrames)) &&
        writeSeed(folder, "instruments", "timers-and-voltmeter", instrumentsInput(timerFrames));
    if (!written) {
        std::fprintf(stderr, "cannot write the seeds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
