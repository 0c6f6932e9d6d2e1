// The instruments' own payloads and replies, once the windows exist: whole transfer frames for
// the oscilloscope, voltmeter, PWM input and pulse counter (and for the channels nobody reads),
// and reply frames such as the PWM output's and the oscilloscope's F, D and R, all parsed by the
// protocol that the windows share and delivered to them as the main window wires them.
//
// Input: records. A kind below 0x80 is a transfer on channel 1 + kind % 6 carrying the record's
// bytes; from 0x80 on it is a reply frame to the function id in bits 0-2 whose code is picked by
// bits 4-6 and whose value is the record's first four bytes (little-endian, missing bytes 0).

#include "FuzzEnvironment.h"
#include "FuzzRecords.h"
#include "InstrumentSet.h"
#include "MemoryDevice.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "WireFrames.h"

#include <cstdint>

namespace {

constexpr int ReadBufferSize = 1024;
constexpr unsigned char ReplyKind = 0x80;
constexpr int InstrumentChannels = 6;
constexpr int FunctionIdBits = 0x07;
constexpr int CodeShift = 4;
constexpr int CodeBits = 0x07;
constexpr int ValueBytes = 4;
// The codes that some window reads, and one that none does.
constexpr unsigned char ReplyCodes[] = {Reply::Scope::BaseFrequency,  Reply::Scope::Divisor,
                                        Reply::Scope::InputImpedance, Reply::PWM::BaseFrequency,
                                        Reply::PWM::Divisor,          Command::Scope::Run,
                                        Command::Voltmeter::Samples,  'X'};

// The instrument windows on one protocol, built and wired by the same code as the main window's.
struct Instruments {
    Instruments() : protocol(ReadBufferSize), set(&protocol, nullptr) {
        protocol.setDevice(&device);
        device.feed(FuzzEnvironment::warmUpStream());
        protocol.processData();
        FuzzEnvironment::turnEventLoop();
    }

    Protocol protocol;
    MemoryDevice device;
    InstrumentSet set;
};

QByteArray frameOf(const FuzzRecords::Record& record) {
    if (record.kind < ReplyKind)
        return WireFrames::transferFrame(1 + record.kind % InstrumentChannels,
                                         record.toByteArray());
    quint32 value = 0;
    for (int i = 0; i < ValueBytes && i < record.size; ++i)
        value |= quint32(record.bytes[i]) << (8 * i);
    const unsigned char code = ReplyCodes[(record.kind >> CodeShift) & CodeBits];
    return WireFrames::commandFrame(code, record.kind & FunctionIdBits, value);
}

Instruments& instruments() {
    static Instruments windows;
    return windows;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv);
    FuzzEnvironment::buildOnce([] { instruments(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Instruments& windows = instruments();
    // A fresh connection: the parser starts idle and every window sends its settings.
    windows.protocol.setDevice(&windows.device);
    FuzzRecords input(data, size);
    FuzzRecords::Record record;
    while (input.next(record)) {
        windows.device.feed(frameOf(record));
        windows.protocol.processData();
    }
    windows.device.clearWritten();
    FuzzEnvironment::turnEventLoop();
    return 0;
}
