/*
 * Turns the board's byte stream into replies and binary transfers, and writes the host's command
 * frames. processData() reads chunks into one buffer, processChunk() runs the state machine over
 * them, and finished frames are announced by signals, except transfers on channel 0, which drive
 * the identification exchange. That exchange asks one question at a time, as pendingQuery alone
 * tells which question an answer belongs to. The state, the counter and the partly filled transfer
 * outlive a chunk, so a frame may be split at any byte.
 */
#include "Protocol.h"

#include "DeviceTextOutput.h"

#include <QDebug>
#include <QIODevice>

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace {

constexpr double VoltsPerMillivolt = 0.001;
constexpr int WordSize = 4;

// The two start bytes are 0xFE and 0xFF, so one comparison finds both. Neither value occurs in
// valid UTF-8, so device text is not mistaken for a frame.
bool isFrameStart(unsigned char byte) {
    return byte >= Frame::ReplyStart;
}

// Device text is rare and short; each line goes to standard output as it ends, so that the
// board's messages appear as they come, but never at the cost of the parse loop.
void writeDeviceText(const unsigned char* text, size_t length) {
    static DeviceTextOutput standardOutput(STDOUT_FILENO);
    standardOutput.write(text, length);
}

// Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a signed
// int. The bytes E4 0C 00 00 give 0x0CE4, which is 3300.
quint32 readLittleEndian32(const unsigned char* bytes) {
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 |
           quint32(bytes[3]) << 24;
}

// The size is tested first, so that an empty payload is not indexed at -1.
bool isTerminatedText(const BinaryTransfer* transfer) {
    return transfer->getSize() > 0 && transfer->getData()[transfer->getSize() - 1] == 0;
}

QString decodeText(const BinaryTransfer* transfer) {
    const char* text = reinterpret_cast<const char*>(transfer->getData());
    // The length stops at the first zero byte, which leaves the terminator and whatever follows it
    // out of the string.
    return QString::fromUtf8(text, int(qstrnlen(text, uint(transfer->getSize()))));
}

} // namespace

BinaryTransfer::BinaryTransfer(int channelId) : channel(channelId) {}

BinaryTransfer::~BinaryTransfer() = default;

void BinaryTransfer::allocate(int payloadSize) {
    size = std::max(payloadSize, 0);
    written = 0;
    // A block that is large enough is kept together with its full capacity: after a payload of
    // 4000 bytes, one of 100 reuses the block and capacity stays 4000.
    if (data && size <= capacity)
        return;
    // Left uninitialised: every byte is written by the parser before anyone reads it.
    data.reset(new unsigned char[size_t(size)]);
    capacity = size;
}

void BinaryTransfer::takeStorage(BinaryTransfer& previous) {
    data = std::move(previous.data);
    capacity = previous.capacity;
    // The move left the previous transfer without a block, so its sizes drop to zero to match.
    previous.size = 0;
    previous.written = 0;
    previous.capacity = 0;
}

void BinaryTransfer::write(const unsigned char* src, int length) {
    // Bytes beyond the announced payload size are ignored, which keeps written from passing size.
    const int count = std::min(length, remainingSize());
    if (count <= 0)
        return;
    std::memcpy(data.get() + written, src, size_t(count));
    written += count;
}

Protocol::Protocol(int readBufferSize)
    : buffer(new unsigned char[size_t(std::max(readBufferSize, 0))]),
      bufferSize(std::max(readBufferSize, 0)) {}

Protocol::~Protocol() = default;

void Protocol::setDevice(QIODevice* newDevice) {
    device = newDevice;
    // A half-received frame and any waiting switches belonged to the old device. With a null
    // device the first question below is not sent, because command() returns early.
    state = State::Idle;
    deviceDescription.capabilities = -1;
    waitingConfigurationSwitches = 0;
    emit deviceDescription.valuesChanged();
    emit deviceReconnected();
    startIdentification();
}

void Protocol::command(unsigned char code, int functionId, unsigned int value) {
    char frame[Frame::CommandSize];
    frame[0] = char(Frame::ReplyStart);
    for (int i = 0; i < Frame::ValueBytes; ++i)
        frame[Frame::ValueOffset + i] = char((value >> (8 * i)) & 0xFF);
    frame[Frame::CodeOffset] = char(code);
    frame[Frame::FunctionOffset] = char(functionId & 0xFF);
    if (!device)
        return;
    qint64 sent = 0;
    while (sent < Frame::CommandSize) {
        // The device may accept only part of the frame, so the next write goes on from the first
        // unsent byte. A result of zero or less ends the loop, which could otherwise spin forever.
        const qint64 accepted = device->write(frame + sent, Frame::CommandSize - sent);
        if (accepted <= 0)
            return;
        sent += accepted;
    }
}

void Protocol::processData() {
    QIODevice* const source = device;
    if (!source)
        return;
    // The count is taken once, so bytes that arrive during the loop do not prolong it.
    qint64 available = source->bytesAvailable();
    // A listener may replace the device while its bytes are parsed; the rest of the old device's
    // bytes are then no longer ours to read.
    while (available > 0 && device == source) {
        const qint64 received = source->read(reinterpret_cast<char*>(buffer.get()), bufferSize);
        if (received <= 0)
            return;
        processChunk(int(received));
        available -= received;
    }
}

// Each step returns the position after the bytes it took. An empty payload takes none, but it puts
// the state back to Idle, so the loop still moves on.
void Protocol::processChunk(int length) {
    const unsigned char* next = buffer.get();
    const unsigned char* const end = next + std::clamp(length, 0, bufferSize);
    while (next < end) {
        switch (state) {
        case State::Idle:
            next = parseIdle(next, end);
            break;
        case State::TransferData:
            next = receivePayload(next, end);
            break;
        default:
            parseHeaderByte(*next++);
            break;
        }
    }
}

// Frames that lie whole in the chunk are taken in one step; only frames split between reads go
// through the byte-by-byte states.
const unsigned char* Protocol::parseIdle(const unsigned char* begin, const unsigned char* end) {
    const ptrdiff_t available = end - begin;
    if (*begin == Frame::TransferStart) {
        if (available < Frame::TransferHeaderSize) {
            state = State::TransferChannel;
            // Only the start byte is consumed here; the rest of the header goes through
            // parseHeaderByte(), even the part already in this chunk.
            return begin + 1;
        }
        startTransfer(begin[Frame::ChannelOffset]);
        // Size bytes 0x10 0x27 give 0x2710, or 10000. startTransfer() has left the state at
        // TransferSizeLow, and allocatePayload() moves it straight on to TransferData.
        counter = begin[Frame::SizeOffset] | begin[Frame::SizeOffset + 1] << 8;
        allocatePayload();
        return begin + Frame::TransferHeaderSize;
    }
    if (*begin == Frame::ReplyStart) {
        if (available < Frame::CommandSize) {
            // The value must start at zero because its bytes are ORed in one by one, with counter
            // as the index of the next.
            lastCommand.value = 0;
            counter = 0;
            state = State::ReplyValue;
            return begin + 1;
        }
        lastCommand.value = readLittleEndian32(begin + Frame::ValueOffset);
        lastCommand.code = begin[Frame::CodeOffset];
        // This comes last because it emits commandReceived(), whose slots read the finished
        // record.
        completeReply(begin[Frame::FunctionOffset]);
        return begin + Frame::CommandSize;
    }
    // The first byte is known to be no frame start, so at least one byte is taken and the parse
    // advances.
    const unsigned char* textEnd = begin + 1;
    while (textEnd < end && !isFrameStart(*textEnd))
        ++textEnd;
    writeDeviceText(begin, size_t(textEnd - begin));
    return textEnd;
}

const unsigned char* Protocol::receivePayload(const unsigned char* begin,
                                              const unsigned char* end) {
    const int available = int(end - begin);
    // Taken before the write, which changes remainingSize(); the return value needs the old count.
    const int remaining = currentTransfer->remainingSize();
    if (remaining > available) {
        currentTransfer->write(begin, available);
        return end;
    }
    currentTransfer->write(begin, remaining);
    // The state is settled before the slots run, since one of them may call setDevice() and set up
    // the parser anew.
    state = State::Idle;
    dispatchTransfer();
    return begin + remaining;
}

void Protocol::parseHeaderByte(unsigned char byte) {
    switch (state) {
    case State::TransferChannel:
        startTransfer(byte);
        break;
    case State::TransferSizeLow:
        counter = byte;
        state = State::TransferSizeHigh;
        break;
    case State::TransferSizeHigh:
        counter = byte * 256 + counter;
        allocatePayload();
        break;
    case State::ReplyValue:
        // The lowest byte comes first: a byte 0x01 arriving with counter at 2 is shifted by 16 and
        // adds 65536.
        lastCommand.value |= quint32(byte) << (8 * counter);
        if (++counter == Frame::ValueBytes)
            state = State::ReplyCommand;
        break;
    case State::ReplyCommand:
        lastCommand.code = byte;
        state = State::ReplyFunction;
        break;
    case State::ReplyFunction:
        completeReply(byte);
        break;
    case State::Idle:
    case State::TransferData:
        break;
    }
}

// Replaces the current transfer and destroys the old one, so a pointer from popTransfer() holds
// only until the next transfer header arrives.
void Protocol::startTransfer(unsigned char channel) {
    auto next = std::make_unique<BinaryTransfer>(channel);
    if (currentTransfer)
        next->takeStorage(*currentTransfer);
    currentTransfer = std::move(next);
    state = State::TransferSizeLow;
}

void Protocol::allocatePayload() {
    currentTransfer->allocate(counter);
    state = State::TransferData;
}

void Protocol::completeReply(unsigned char functionId) {
    lastCommand.functionId = functionId;
    state = State::Idle;
    emit commandReceived();
}

void Protocol::dispatchTransfer() {
    if (currentTransfer->getChannel() == FunctionId::Device)
        coreTransfer(currentTransfer.get());
    else
        emit binaryReceived();
}

// The transfer is not removed and stays owned by the protocol; the caller must not delete it. A
// transfer for another function gives null, so each listener to binaryReceived() can ask for its
// own id.
BinaryTransfer* Protocol::popTransfer(int functionId) {
    if (currentTransfer && currentTransfer->getChannel() == functionId)
        return currentTransfer.get();
    return nullptr;
}

const CommandRecord* Protocol::getLastCommand() const {
    return &lastCommand;
}

DeviceDescription* Protocol::getDeviceDescription() {
    return &deviceDescription;
}

// The board's answers carry no tag: a switch sent while an identification answer is still on its
// way would have that answer taken for the next question's. So a switch waits until the board
// has answered every question asked of it.
void Protocol::nextDeviceConfiguration() {
    if (identifying) {
        ++waitingConfigurationSwitches;
        return;
    }
    switchConfiguration();
}

// The names and capabilities may differ in the new configuration, so the whole identification runs
// again.
void Protocol::switchConfiguration() {
    command(Command::Device::NextConfiguration, FunctionId::Device, 0);
    emit deviceReconnected();
    startIdentification();
}

void Protocol::startIdentification() {
    identifying = true;
    query(Command::Query::TargetName);
}

void Protocol::query(unsigned char item) {
    pendingQuery = item;
    command(Command::Device::GetItem, FunctionId::Device, item);
}

void Protocol::coreTransfer(BinaryTransfer* transfer) {
    // Channel 0 transfers outside an identification answer no pending question and are dropped.
    if (!identifying)
        return;
    emit deviceAnswered();
    switch (pendingQuery) {
    case Command::Query::TargetName:
        // The next question follows even when the answer was malformed, so one bad name does not
        // stop the exchange.
        acceptTargetName(transfer);
        query(Command::Query::SupplyVoltage);
        break;
    case Command::Query::SupplyVoltage:
        acceptSupplyVoltage(transfer);
        query(Command::Query::ConfigurationName);
        break;
    case Command::Query::ConfigurationName:
        acceptConfigurationName(transfer);
        query(Command::Query::Capabilities);
        break;
    case Command::Query::Capabilities:
        acceptCapabilities(transfer);
        break;
    default:
        break;
    }
}

// A malformed answer leaves the earlier name in place and emits no change.
void Protocol::acceptTargetName(const BinaryTransfer* transfer) {
    if (!isTerminatedText(transfer))
        return;
    deviceDescription.targetName = decodeText(transfer);
    qDebug().nospace().noquote() << "Target name: " << deviceDescription.targetName;
    emit deviceDescription.valuesChanged();
}

void Protocol::acceptSupplyVoltage(const BinaryTransfer* transfer) {
    if (transfer->getSize() != WordSize)
        return;
    const quint32 millivolts = readLittleEndian32(transfer->getData());
    qDebug().nospace() << "Src voltage: " << millivolts << " mV";
    // An answer of 3300 mV is reported as 3.3 V.
    const double volts = millivolts * VoltsPerMillivolt;
    qDebug().nospace() << "Supply voltage: " << volts << "V";
    emit supplyVoltageValue(volts);
}

void Protocol::acceptConfigurationName(const BinaryTransfer* transfer) {
    if (!isTerminatedText(transfer))
        return;
    deviceDescription.configurationName = decodeText(transfer);
    qDebug().nospace().noquote() << "Configuration name: " << deviceDescription.configurationName;
    emit deviceDescription.valuesChanged();
}

void Protocol::acceptCapabilities(const BinaryTransfer* transfer) {
    if (transfer->getSize() != WordSize)
        return;
    deviceDescription.capabilities = qint32(readLittleEndian32(transfer->getData()));
    // Cleared before the signals, so that a slot asking for the next configuration has it sent at
    // once instead of queued.
    identifying = false;
    emit deviceDescription.valuesChanged();
    emit identified();
    if (waitingConfigurationSwitches > 0) {
        // One waiting switch is released per identification, as each switch starts a new one:
        // three waiting presses take three rounds.
        --waitingConfigurationSwitches;
        switchConfiguration();
    }
}
