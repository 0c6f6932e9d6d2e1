#ifndef PROTOCOL_H
#define PROTOCOL_H

#include "DeviceDescription.h"
#include "ProtocolCodes.h"

#include <QObject>

#include <memory>

class QIODevice;

// One binary block received from the board, addressed to a channel (a function id).
class BinaryTransfer {
public:
    explicit BinaryTransfer(int channel);
    virtual ~BinaryTransfer();
    BinaryTransfer(const BinaryTransfer&) = delete;
    BinaryTransfer& operator=(const BinaryTransfer&) = delete;

    void allocate(int size);
    void write(const unsigned char* src, int length);
    int remainingSize() const { return size - written; }

    int getChannel() const { return channel; }
    const unsigned char* getData() const { return data.get(); }
    int getSize() const { return size; }

private:
    friend class Protocol;
    // Hands the payload storage of the previous transfer on to this one, so that a stream of
    // captures does not allocate a block for each of them.
    void takeStorage(BinaryTransfer& previous);

    int channel;
    std::unique_ptr<unsigned char[]> data;
    int size = 0;
    int written = 0;
    int capacity = 0;
};

// The last reply frame received; complete only inside a commandReceived() slot.
struct CommandRecord {
    quint8 functionId = 0;
    quint8 code = 0;
    quint32 value = 0;
};

// The host end of the serial link: writes command frames, parses the board's byte stream and
// runs the identification exchange.
class Protocol : public QObject {
    Q_OBJECT
public:
    explicit Protocol(int bufferSize);
    ~Protocol() override;
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    void setDevice(QIODevice* device);
    void command(unsigned char code, int functionId, unsigned int value);
    void processData();
    void processChunk(int length);
    BinaryTransfer* popTransfer(int functionId);
    const CommandRecord* getLastCommand() const;
    DeviceDescription* getDeviceDescription();
    void coreTransfer(BinaryTransfer* transfer);

public slots:
    void nextDeviceConfiguration();

signals:
    void binaryReceived();
    void commandReceived();
    void deviceReconnected();
    void supplyVoltageValue(double volts);
    // A transfer on channel 0 arrived while identifying: a board is there and answers, whether or
    // not its answer was well formed.
    void deviceAnswered();
    // The board reported its capability flags: the identification exchange is complete.
    void identified();

private:
    enum class State {
        Idle,
        TransferChannel,
        TransferSizeLow,
        TransferSizeHigh,
        TransferData,
        ReplyValue,
        ReplyCommand,
        ReplyFunction
    };

    const unsigned char* parseIdle(const unsigned char* begin, const unsigned char* end);
    const unsigned char* receivePayload(const unsigned char* begin, const unsigned char* end);
    void parseHeaderByte(unsigned char byte);
    void startTransfer(unsigned char channel);
    void allocatePayload();
    void completeReply(unsigned char functionId);
    void dispatchTransfer();
    void startIdentification();
    void switchConfiguration();
    void acceptTargetName(const BinaryTransfer* transfer);
    void acceptSupplyVoltage(const BinaryTransfer* transfer);
    void acceptConfigurationName(const BinaryTransfer* transfer);
    void acceptCapabilities(const BinaryTransfer* transfer);
    void query(unsigned char item);

    std::unique_ptr<unsigned char[]> buffer;
    int bufferSize;
    QIODevice* device = nullptr;
    State state = State::Idle;
    quint8 pendingQuery = 0;
    bool identifying = false;
    // Presses of "Next configuration" that came while the board was still being identified.
    int waitingConfigurationSwitches = 0;
    DeviceDescription deviceDescription;
    std::unique_ptr<BinaryTransfer> currentTransfer;
    CommandRecord lastCommand;
    int counter = 0;
};

#endif // PROTOCOL_H
