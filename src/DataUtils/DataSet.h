#ifndef DATASET_H
#define DATASET_H

#include "DataStream.h"

#include <QObject>
#include <QVector>

#include <limits>
#include <memory>
#include <vector>

class BinaryTransfer;
class DataConverter;

// One buffer of a capture payload, decoded from its descriptor byte.
struct BufferDescription {
    enum Type { Analog = 0, Digital = 1 };

    void init(char descriptor);

    int frameBytes = 0;
    int channels = 0;
    int sampleWidth = 0;
    int type = Analog;
    int bufferBytes = 0;
};

// The settings a capture was taken with, as the set knew them when it decoded the capture.
struct CaptureSettings {
    double samplingFrequency;
    double triggerLevel;
    double triggerPosition;
    quint32 channelMask;
    int triggerChannel;
};

// The last oscilloscope capture: one stream per switched-on channel, the common x axis, the
// sub-sample trigger correction and the display offsets that stack the traces. Streams, their
// vectors and the x axis are reused from capture to capture.
class DataSet : public QObject {
    Q_OBJECT
public:
    enum OffsetCalculation { Stacked = 0, DigitalOnly = 1 };
    Q_ENUM(OffsetCalculation)

    DataSet(int channels, double frequency);
    ~DataSet() override;
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // Returns the height of the offset stack, or RejectedStackHeight when the payload cannot be
    // decoded (the previous capture is then kept untouched).
    double dataInput(BinaryTransfer* transfer, DataConverter* converter);
    // Whether the last dataInput() decoded its payload; false before the first one.
    bool lastInputAccepted() const;
    void setTrigger(double position, double level);
    double getTriggerPosition() const;
    double getTriggerLevel() const;
    // The most streams a capture may have: the channels of the instrument that sends it. A
    // payload whose buffers declare more is rejected like one that cannot be shared; without a
    // limit set, any number is decoded.
    void setMaximumStreams(int limit);
    void setSamplingFrequency(double frequency);
    double getSamplingFrequency() const;
    // The second argument is not used: the spacing is always OffsetSpacing.
    double setOffsetCalculation(OffsetCalculation mode, double);
    OffsetCalculation getOffsetCalculation() const;
    double getTriggerOffset(int streamIndex);
    double getTriggerChannelOffset();
    Q_INVOKABLE int length();

    // Stream i, or null outside the streams; the set keeps owning it.
    Q_INVOKABLE DataStream* getData(int i);
    // Never null: empty until the first capture. Scripts receive a copy as an array of numbers.
    Q_INVOKABLE QVector<double>* getXAxis();
    quint32 getChannelMask() const;
    int getTriggerChannel() const;
    // What the last decoded capture was taken with; the setters above only prepare the next
    // one, so that a change of the controls does not relabel a capture already shown. Before
    // the first capture, the settings the set was made with.
    const CaptureSettings& captureSettings() const;
    // The channel number (from 1) of a stream: the channels switched on for the capture, in
    // ascending order. When the streams do not match them (a new selection still on its way to
    // the board), the streams are numbered in order instead.
    int channelNumber(int streamIndex) const;

    static constexpr double OffsetSpacing = 4.0;
    static constexpr double RejectedStackHeight = 3.0;

public slots:
    void setChannelMask(quint32 mask);
    void setTriggerChannel(int channel);

private:
    bool describeBuffers(const unsigned char* payload, int size);
    static bool decodable(const BufferDescription& buffer);
    int streamTotal() const;
    int framesOfXAxis() const;
    void prepareStreams(int count);
    DataStream* streamAt(int place, DataStream::DataType type);
    void decodeDigital(DataStream* stream, const unsigned char* start,
                       const BufferDescription& buffer);
    double decodeBuffers(const unsigned char* data, DataConverter* converter);
    int triggerStreamIndex() const;
    void updateXAxis(int count);

    QVector<double> xAxis;
    std::vector<std::unique_ptr<DataStream>> streams;
    std::vector<BufferDescription> buffers;
    int sampleCount = 0;
    int maximumStreams = std::numeric_limits<int>::max();
    double samplingFrequency;
    double triggerOffset = 0.0;
    double triggerPosition = 0.0;
    double triggerLevel = 0.0;
    OffsetCalculation offsetCalculation = Stacked;
    bool accepted = false;
    quint32 channelMask;
    int triggerChannel = 0;
    CaptureSettings captured;
};

Q_DECLARE_METATYPE(QVector<double>*)

#endif // DATASET_H
