/*
 * Decodes a capture payload into one stream per channel and a matching time axis. dataInput checks
 * the payload and splits it into buffers, sizes the stream list, decodes the samples, computes the
 * axis from them and finally copies the settings in force. Each step relies on what the one before
 * it stored, so their order matters. Trigger, mask and frequency may be changed between captures;
 * the copy in `captured` keeps the values that belong to the streams now held. Display offsets are
 * part of the stored streams and are taken off again wherever measured volts are needed.
 */
#include "DataSet.h"

#include "DataConverter.h"
#include "Protocol.h"
#include "VectorKernel.h"

#include <QQmlEngine>
#include <QtAlgorithms>
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QSequentialIterable>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int NibbleMask = 0x0F;
constexpr int TwoBitMask = 0x03;
constexpr int MaskBits = 32;

// Scripts get streams as objects with their methods and the x axis as an array of numbers.
bool registerScriptTypes() {
    qRegisterMetaType<DataStream*>("DataStream*");
    qRegisterMetaType<QVector<double>*>("QVector<double>*");
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // The iterable refers to the vector and copies nothing, so the vector has to outlive the
    // script's use of it.
    return QMetaType::registerConverter<QVector<double>*, QSequentialIterable>(
        [](QVector<double>* values) {
            return QSequentialIterable(QMetaSequence::fromContainer<QVector<double>>(),
                                       static_cast<const QVector<double>*>(values));
        });
#else
    return QMetaType::registerConverter<QVector<double>*,
                                        QtMetaTypePrivate::QSequentialIterableImpl>(
        [](QVector<double>* values) {
            return QtMetaTypePrivate::QSequentialIterableImpl(
                static_cast<const QVector<double>*>(values));
        });
#endif
}

struct FillTimes {
    VECTOR_KERNEL void run(double* x, int count, double triggerOffset, double frequency) {
        for (int i = 0; i < count; ++i) {
            // The offset is a fraction of a sample that shifts the whole axis: with frequency 1000
            // and offset 0.25, point 2 lies at 0.00225.
            x[i] = (i + triggerOffset) / frequency;
        }
    }
};

void fillTimes(double* x, int count, double triggerOffset, double frequency) {
    runVectorised<FillTimes>(x, count, triggerOffset, frequency);
}

quint32 maskOfChannels(int channels) {
    // At least one channel and at most 32. The shift is done in 64 bits because shifting a 32-bit
    // value by 32 is undefined; 3 channels give binary 111, 32 give all bits set.
    const int count = qBound(1, channels, MaskBits);
    return static_cast<quint32>((quint64(1) << count) - 1);
}

} // namespace

// Unpacks one descriptor byte. It is made unsigned first, since a negative char would bring sign
// bits into the shifts. The size in bytes stays 0 until describeBuffers has seen all the
// descriptors and can share out the data.
void BufferDescription::init(char descriptor) {
    const auto bits = static_cast<unsigned char>(descriptor);
    channels = (bits >> Payload::Capture::ChannelsShift) & NibbleMask;
    sampleWidth = (bits >> Payload::Capture::SampleWidthShift) & TwoBitMask;
    type = bits & TwoBitMask;
    frameBytes = channels * sampleWidth;
    bufferBytes = 0;
}

// `captured` is built from other members, so these must be declared before it in the class:
// members are initialised in declaration order, whatever the order written here.
DataSet::DataSet(int channels, double frequency)
    : samplingFrequency(frequency),
      channelMask(maskOfChannels(channels)), captured{samplingFrequency, triggerLevel,
                                                      triggerPosition, channelMask,
                                                      triggerChannel} {
    // A static local runs the registration once, when the first set is constructed.
    static const bool scriptTypesRegistered = registerScriptTypes();
    Q_UNUSED(scriptTypesRegistered)
    // The set belongs to its window; a script engine that wraps it must never collect it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

DataSet::~DataSet() = default;

// Returns the height of the stacked traces, or RejectedStackHeight. A rejected payload leaves the
// streams, the x axis and the captured settings of the previous input in place; only `accepted`
// and `buffers` may have changed.
double DataSet::dataInput(BinaryTransfer* transfer, DataConverter* converter) {
    accepted = transfer && converter && transfer->getData() &&
               describeBuffers(transfer->getData(), transfer->getSize());
    if (!accepted) {
        return RejectedStackHeight;
    }
    const unsigned char* payload = transfer->getData();
    prepareStreams(streamTotal());
    // The samples start behind the count byte and one descriptor byte per buffer.
    const double stackHeight = decodeBuffers(payload + buffers.size() + 1, converter);
    // Has to follow the decoding, because the trigger offset is interpolated from the new samples.
    updateXAxis(framesOfXAxis());
    captured = {samplingFrequency, triggerLevel, triggerPosition, channelMask, triggerChannel};
    return stackHeight;
}

bool DataSet::lastInputAccepted() const {
    return accepted;
}

// Fills `buffers` and their shares of the data bytes; false when the payload cannot be decoded.
bool DataSet::describeBuffers(const unsigned char* payload, int size) {
    // The size is tested first so that the count byte is read only if it exists. Two buffers, for
    // example, need at least 3 bytes.
    if (size < 1 || size < payload[0] + 1) {
        return false;
    }
    const int count = payload[0];
    buffers.resize(count);
    qint64 totalFrameBytes = 0;
    for (int k = 0; k < count; ++k) {
        buffers[k].init(static_cast<char>(payload[k + 1]));
        if (!decodable(buffers[k])) {
            return false;
        }
        totalFrameBytes += buffers[k].frameBytes;
    }
    // A total of 0 means no buffers or none with channels; rejecting it also keeps the divisions
    // below from dividing by zero.
    if (totalFrameBytes == 0 || streamTotal() > maximumStreams) {
        return false;
    }
    const qint64 dataBytes = size - (count + 1);
    for (BufferDescription& buffer : buffers) {
        // Buffers share the data in proportion to their frame sizes, so that all cover the same
        // time. With frames of 4 and 1 bytes, 100 data bytes split into 80 and 20, 20 frames each;
        // 101 bytes do not divide evenly and are rejected. The product is formed in 64 bits to
        // avoid overflow.
        const qint64 share = dataBytes * buffer.frameBytes;
        if (share % totalFrameBytes != 0) {
            return false;
        }
        buffer.bufferBytes = static_cast<int>(share / totalFrameBytes);
    }
    return true;
}

int DataSet::streamTotal() const {
    int total = 0;
    for (const BufferDescription& buffer : buffers) {
        total += buffer.channels;
    }
    return total;
}

// Types 2 and 3 have no decoding, and a channel needs room for its sample: a whole 16-bit code
// for an analog one, at least one byte for a digital one.
bool DataSet::decodable(const BufferDescription& buffer) {
    if (buffer.type == BufferDescription::Analog) {
        return buffer.channels == 0 || buffer.sampleWidth >= Payload::Capture::AnalogSampleWidth;
    }
    if (buffer.type == BufferDescription::Digital) {
        return buffer.channels == 0 || buffer.sampleWidth >= 1;
    }
    return false;
}

// The x axis counts the frames of buffer 0; a buffer without channels has none, so the first
// buffer that has channels stands in for it.
int DataSet::framesOfXAxis() const {
    for (const BufferDescription& buffer : buffers) {
        if (buffer.frameBytes > 0) {
            return buffer.bufferBytes / buffer.frameBytes;
        }
    }
    return 0;
}

// With an unchanged count the stream objects are kept and refilled. Otherwise all places become
// null until decodeBuffers, which visits every place, creates their streams through streamAt.
void DataSet::prepareStreams(int count) {
    if (static_cast<int>(streams.size()) != count) {
        streams.clear();
        streams.resize(count);
    }
}

// The list owns the returned stream. A change of type at a place destroys the old object, so
// pointers taken from getData before an input may dangle after it.
DataStream* DataSet::streamAt(int place, DataStream::DataType type) {
    std::unique_ptr<DataStream>& stream = streams[place];
    if (!stream || stream->getType() != type) {
        stream = std::make_unique<DataStream>(type, 0);
    }
    return stream.get();
}

// Place and offset run on across buffers. For two analog channels followed by a digital one,
// Stacked puts them at 0, 1 and 2 spacings and returns 3; DigitalOnly puts them at 0, 0 and 1 and
// returns 2.
double DataSet::decodeBuffers(const unsigned char* data, DataConverter* converter) {
    double offset = 0.0;
    int place = 0;
    for (const BufferDescription& buffer : buffers) {
        for (int channel = 0; channel < buffer.channels; ++channel) {
            // Channels are interleaved within a frame: with three channels of 2 bytes, channel 2
            // starts at byte 4 and recurs every 6 bytes.
            const unsigned char* start = data + channel * buffer.sampleWidth;
            if (buffer.type == BufferDescription::Analog) {
                streamAt(place, DataStream::Double)
                    ->convertCodes(converter, start, buffer.bufferBytes, buffer.frameBytes, offset);
            } else {
                DataStream* stream = streamAt(place, DataStream::Bits);
                decodeDigital(stream, start, buffer);
                if (offsetCalculation == DigitalOnly) {
                    offset += OffsetSpacing;
                }
                stream->applyOffset(offset);
            }
            if (offsetCalculation == Stacked) {
                offset += OffsetSpacing;
            }
            ++place;
        }
        data += buffer.bufferBytes;
    }
    if (offsetCalculation == DigitalOnly) {
        offset += OffsetSpacing;
    }
    return offset;
}

// Copies the channel's bytes of every whole frame; a trailing partial frame is dropped.
void DataSet::decodeDigital(DataStream* stream, const unsigned char* start,
                            const BufferDescription& buffer) {
    // The divisor is not zero: this runs only for a buffer with channels, and decodable demands a
    // sample width of at least 1 for those.
    const int frames = buffer.bufferBytes / buffer.frameBytes;
    QVector<unsigned char>* bytes = stream->getBits();
    bytes->resize(frames * buffer.sampleWidth);
    unsigned char* destination = bytes->data();
    for (int frame = 0; frame < frames; ++frame) {
        std::memcpy(destination + frame * buffer.sampleWidth, start + frame * buffer.frameBytes,
                    static_cast<size_t>(buffer.sampleWidth));
    }
}

void DataSet::updateXAxis(int count) {
    if (xAxis.size() != count) {
        xAxis.resize(count);
    }
    // Set before getTriggerOffset, which reads it to locate the trigger sample.
    sampleCount = count;
    triggerOffset = getTriggerOffset(triggerStreamIndex());
    fillTimes(xAxis.data(), sampleCount, triggerOffset, samplingFrequency);
}

// Like the other setters of capture settings, this leaves the present axis and `captured` alone;
// the values take effect with the next accepted input.
void DataSet::setTrigger(double position, double level) {
    triggerPosition = position;
    triggerLevel = level;
}

void DataSet::setMaximumStreams(int limit) {
    // A negative limit becomes 0, with which every payload that has channels is rejected.
    maximumStreams = std::max(limit, 0);
}

void DataSet::setSamplingFrequency(double frequency) {
    samplingFrequency = frequency;
}

double DataSet::getSamplingFrequency() const {
    return samplingFrequency;
}

double DataSet::getTriggerPosition() const {
    return triggerPosition;
}

double DataSet::getTriggerLevel() const {
    return triggerLevel;
}

DataSet::OffsetCalculation DataSet::getOffsetCalculation() const {
    return offsetCalculation;
}

// Moves the existing streams to another scheme and returns the new stack height. The 0.0 for an
// unchanged mode means that nothing moved, not that the stack has no height.
double DataSet::setOffsetCalculation(OffsetCalculation mode, double) {
    if (mode == offsetCalculation) {
        return 0.0;
    }
    // Every stream drops its present offset first, so that it ends at measured + new offset
    // whatever scheme placed it before.
    double stackHeight = 0.0;
    if (mode == Stacked) {
        for (size_t i = 0; i < streams.size(); ++i) {
            streams[i]->removeOffset();
            streams[i]->applyOffset(OffsetSpacing * static_cast<double>(i));
        }
        stackHeight = OffsetSpacing * static_cast<double>(streams.size());
    } else {
        for (size_t i = 0; i < streams.size(); ++i) {
            streams[i]->removeOffset();
            if (streams[i]->getType() == DataStream::Bits) {
                // Analog, digital, digital ends with the digital streams at 1 and 2 spacings and a
                // height of 3.
                if (i > 0) {
                    stackHeight += OffsetSpacing;
                }
                streams[i]->applyOffset(stackHeight);
            }
        }
        stackHeight += OffsetSpacing;
    }
    offsetCalculation = mode;
    return stackHeight;
}

// Finds where between two samples the signal crossed the trigger level and returns the shift, from
// 0 to 1 sample, that puts the crossing on a whole sample position. Without a usable crossing the
// shift is 0.
double DataSet::getTriggerOffset(int streamIndex) {
    if (streamIndex < 0 || streamIndex >= length()) {
        return 0.0;
    }
    DataStream* stream = streams[static_cast<size_t>(streamIndex)].get();
    if (stream->getType() != DataStream::Double) {
        return 0.0;
    }
    // The last sample before the trigger position: 1000 samples at position 0.5 give 499, so
    // samples 499 and 500 are compared. The negated test below turns NaN as well as negative
    // results into 0.
    double before = std::floor(sampleCount * triggerPosition) - 1.0;
    if (!(before >= 0.0)) {
        before = 0.0;
    }
    if (before + 1.0 >= sampleCount || before + 1.0 >= stream->length()) {
        return 0.0;
    }
    const int k = static_cast<int>(before);
    const QVector<double>& samples = *stream->getDouble();
    // The trigger level is in measured volts, so the display offset must come off before
    // comparing.
    const auto a = static_cast<float>(samples[k] - stream->getOffset());
    const auto b = static_cast<float>(samples[k + 1] - stream->getOffset());
    const auto level = static_cast<float>(triggerLevel);
    const bool crossed = (a <= level && level <= b) || (b <= level && level <= a);
    // A flat stretch on the level has no crossing point to find: no correction, as for a miss.
    if (!crossed || a == b) {
        return 0.0;
    }
    // With a = 1, b = 3 and level 1.5 the crossing lies 0.25 past sample k; the shift of 0.75
    // moves it to exactly k + 1.
    return 1.0f - (level - a) / (b - a);
}

// Streams exist only for enabled channels, so the index is the number of enabled channels below
// the trigger channel: mask 1101 and channel 3 give 2. A channel outside the mask falls back to
// stream 0; the range test comes first because a shift by 32 or more is undefined.
int DataSet::triggerStreamIndex() const {
    if (triggerChannel < 0 || triggerChannel >= MaskBits ||
        !(channelMask & (quint32(1) << triggerChannel))) {
        return 0;
    }
    const int index =
        static_cast<int>(qPopulationCount(channelMask & ((quint32(1) << triggerChannel) - 1)));
    // The mask may not match the capture yet (a new selection on its way to the board).
    return index < static_cast<int>(streams.size()) ? index : 0;
}

double DataSet::getTriggerChannelOffset() {
    if (streams.empty()) {
        return 0.0;
    }
    return streams[static_cast<size_t>(triggerStreamIndex())]->getOffset();
}

int DataSet::length() {
    return static_cast<int>(streams.size());
}

DataStream* DataSet::getData(int i) {
    if (i < 0 || i >= length()) {
        return nullptr;
    }
    return streams[static_cast<size_t>(i)].get();
}

// Points to the live member, which the next accepted input overwrites.
QVector<double>* DataSet::getXAxis() {
    return &xAxis;
}

void DataSet::setChannelMask(quint32 mask) {
    channelMask = mask;
}

void DataSet::setTriggerChannel(int channel) {
    triggerChannel = channel;
}

quint32 DataSet::getChannelMask() const {
    return channelMask;
}

int DataSet::getTriggerChannel() const {
    return triggerChannel;
}

const CaptureSettings& DataSet::captureSettings() const {
    return captured;
}

// Numbers channels from 1, using the mask of the capture rather than the current selection. If
// that mask does not have one bit per stream, the stream's position serves instead.
int DataSet::channelNumber(int streamIndex) const {
    if (qPopulationCount(captured.channelMask) != streams.size()) {
        return streamIndex + 1;
    }
    int seen = 0;
    for (int bit = 0; bit < MaskBits; ++bit) {
        // The counter advances only on set bits, because && skips the right side otherwise. Mask
        // 1010 and stream 1 reach bit 3, which is channel 4.
        if ((captured.channelMask & (quint32(1) << bit)) && seen++ == streamIndex) {
            return bit + 1;
        }
    }
    return streamIndex + 1;
}
