// An oscilloscope capture payload as the oscilloscope window handles it: decoded into its data
// set with the channel mask, offset scheme and trigger that the user chose, then every stream
// read, the first channel measured, averaged and transformed for the spectrum. Every decoded
// value is checked against a decoder written here from the payload layout alone.
//
// Input: a header (trigger position, trigger level, sample rate, averaging depth, spectrum
// length and window, supply voltage, stream limit), then one record per capture; the record's
// kind holds the channel mask (bits 0-3), the offset scheme (bit 4) and the trigger channel
// (bits 5-7), its bytes are the payload.

#include "CaptureAveraging.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "DataStream.h"
#include "FuzzEnvironment.h"
#include "FuzzRecords.h"
#include "Protocol.h"
#include "SignalMeasurement.h"
#include "SpectralAnalysis.h"
#include "WaveformMeasurement.h"

#include <QByteArray>
#include <QPointer>
#include <QVector>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Bytes 0 trigger position, 1-2 trigger level, 3 sample rate, 4 averaging depth, 5 spectrum length
// and window, 6-7 supply millivolts, 8 stream limit. readSettings relies on this order.
constexpr int HeaderBytes = 9;
constexpr int ScopeChannels = 4;
constexpr int CodeMax = 4096;
constexpr float LevelMax = 3.3f;
constexpr double HighestDecade = 7.0; // 10 MHz, the top of the sample rate control
constexpr double ByteMax = 255.0;
constexpr double WordMax = 65535.0;
constexpr unsigned int AveragingDepths = 17;
// readSettings picks an entry with a remainder of 4, so the table and that remainder must change
// together.
constexpr int SpectrumLengths[] = {128, 1024, 4096, 16384};
constexpr double Millivolt = 0.001;
// Height that one stream takes in the offset stack; expectedStackHeight counts in multiples of it.
constexpr double OffsetSpacing = 4.0;
// Volts pass through float conversion and a display offset and back.
constexpr double VoltsTolerance = 1e-9;

// What the user has set in the oscilloscope window, from the header.
struct Settings {
    double triggerPosition;
    float triggerLevel;
    float sampleRate;
    unsigned int averagingDepth;
    int spectrumLength;
    bool window;
    double supplyVolts;
    bool limited;
};

// Bytes past the end read as 0, so an input shorter than the header still gives complete settings:
// an empty one means 1 Hz, depth 0, 128 points, no window, 0 V and limited streams.
int byteAt(const QByteArray& bytes, int index) {
    return index < bytes.size() ? static_cast<unsigned char>(bytes[index]) : 0;
}

Settings readSettings(const QByteArray& header) {
    Settings settings;
    settings.triggerPosition = byteAt(header, 0) / ByteMax;
    settings.triggerLevel =
        static_cast<float>((byteAt(header, 1) | byteAt(header, 2) << 8) / WordMax) * LevelMax;
    // Logarithmic, so that each decade gets an equal share of the byte's values: 0 gives 1 Hz, 51
    // gives 10^1.4, about 25 Hz, and 255 gives 10 MHz.
    settings.sampleRate =
        static_cast<float>(std::pow(10.0, byteAt(header, 3) / ByteMax * HighestDecade));
    settings.averagingDepth = static_cast<unsigned int>(byteAt(header, 4)) % AveragingDepths;
    settings.spectrumLength = SpectrumLengths[byteAt(header, 5) % 4];
    // Bit 4 does not affect the remainder that picks the length, so the two vary independently:
    // 0x12 means 4096 points with the window on.
    settings.window = byteAt(header, 5) & 0x10;
    // Little-endian millivolts: the bytes E4 0C are 3300, hence 3.3 V. The range is 0 to 65.535 V.
    settings.supplyVolts = (byteAt(header, 6) | byteAt(header, 7) << 8) * Millivolt;
    settings.limited = !(byteAt(header, 8) & 1);
    return settings;
}

// One stream as the payload layout defines it.
struct ExpectedStream {
    // Selects the member that holds the samples: codes for an analog stream, bytes for a digital
    // one. The other stays empty.
    bool analog = true;
    std::vector<int> codes;
    QByteArray bytes;
};

struct ExpectedCapture {
    // While this is false, streams and samples say nothing about the payload.
    bool accepted = false;
    std::vector<ExpectedStream> streams;
    int samples = 0;
};

// The payload layout, read without anything of the data set's decoder.
ExpectedCapture decodeIndependently(const QByteArray& payload, int streamLimit) {
    ExpectedCapture capture;
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload.constData());
    const int size = payload.size();
    // The size test comes first because the descriptor count is itself the first byte of the
    // payload; all descriptors must then be present.
    if (size < 1 || size < bytes[0] + 1)
        return capture;
    const int count = bytes[0];
    std::vector<int> channels(count), widths(count), types(count), frames(count);
    long long frameTotal = 0;
    int streamTotal = 0;
    for (int k = 0; k < count; ++k) {
        // High four bits: channels; next two: bytes per sample; low two: type, 0 for analog. 0x48
        // is four analog channels of two bytes, a frame of 8 bytes.
        const int descriptor = bytes[1 + k];
        channels[k] = descriptor >> 4;
        widths[k] = (descriptor >> 2) & 3;
        types[k] = descriptor & 3;
        // An undefined type, or channels without room for their samples, cannot be decoded.
        const int leastWidth = types[k] == 0 ? 2 : 1;
        if (types[k] > 1 || (channels[k] > 0 && widths[k] < leastWidth))
            return capture;
        frameTotal += channels[k] * widths[k];
        streamTotal += channels[k];
    }
    // A frame total of 0 (no descriptors, or only empty buffers) must return here, since the loop
    // below divides by it.
    if (frameTotal == 0 || streamTotal > streamLimit)
        return capture;
    const long long dataBytes = size - (count + 1);
    std::vector<int> bufferBytes(count);
    for (int k = 0; k < count; ++k) {
        // The data is shared among the buffers in proportion to their frame sizes, and each share
        // must be a whole number of bytes. With frames of 8 and 1 bytes, 18 data bytes split into
        // 16 and 2, but 20 are rejected because 160 is not divisible by 9.
        const long long share = dataBytes * channels[k] * widths[k];
        if (share % frameTotal != 0)
            return capture;
        bufferBytes[k] = int(share / frameTotal);
    }
    capture.accepted = true;
    // Marks that no buffer has set the sample count yet. A nonzero frame total guarantees that one
    // will, so -1 never leaves this function.
    capture.samples = -1;
    const unsigned char* data = bytes + count + 1;
    for (int k = 0; k < count; ++k) {
        const int frameBytes = channels[k] * widths[k];
        // Rounds down: bytes left after the last whole frame do not reject the payload, they just
        // yield no sample.
        const int wholeFrames = frameBytes > 0 ? bufferBytes[k] / frameBytes : 0;
        if (capture.samples < 0 && frameBytes > 0)
            capture.samples = wholeFrames;
        for (int m = 0; m < channels[k]; ++m) {
            ExpectedStream stream;
            stream.analog = types[k] == 0;
            for (int j = 0; j < wholeFrames; ++j) {
                // Channels are interleaved frame by frame. With four channels of two bytes, frame
                // 3 of channel 2 starts at 3 * 8 + 2 * 2 = 28.
                const unsigned char* sample = data + j * frameBytes + m * widths[k];
                if (stream.analog)
                    stream.codes.push_back(sample[0] | sample[1] << 8);
                else
                    stream.bytes.append(reinterpret_cast<const char*>(sample), widths[k]);
            }
            capture.streams.push_back(stream);
        }
        // Advances by the buffer's full share, including any incomplete last frame, so that the
        // next buffer starts where its own share does.
        data += bufferBytes[k];
    }
    return capture;
}

// Stacked counts every stream; otherwise the analog streams share one place and each digital one
// adds its own. Four analog and two digital streams give 24 when stacked, else 12.
double expectedStackHeight(const ExpectedCapture& capture, DataSet::OffsetCalculation scheme) {
    if (scheme == DataSet::Stacked)
        return OffsetSpacing * double(capture.streams.size());
    int digital = 0;
    for (const ExpectedStream& stream : capture.streams)
        digital += stream.analog ? 0 : 1;
    return OffsetSpacing * digital + OffsetSpacing;
}

// Counts and lengths are compared before the elements, because fail() does not return and the
// indexing below relies on both sides having the same size.
void checkDecoded(DataSet& set, const ExpectedCapture& expected, DataConverter& converter) {
    if (set.length() != int(expected.streams.size()))
        FuzzEnvironment::fail("stream count differs from the payload's channels");
    if (set.getXAxis()->size() != expected.samples)
        FuzzEnvironment::fail("x axis differs from the frames of the first buffer");
    for (int s = 0; s < set.length(); ++s) {
        DataStream* stream = set.getData(s);
        const ExpectedStream& want = expected.streams[size_t(s)];
        if ((stream->getType() == DataStream::Double) != want.analog)
            FuzzEnvironment::fail("stream type differs from its buffer's type");
        if (!want.analog) {
            if (*stream->getBits() != QVector<unsigned char>(want.bytes.begin(), want.bytes.end()))
                FuzzEnvironment::fail("digital stream differs from the payload's bytes");
            continue;
        }
        if (stream->length() != int(want.codes.size()))
            FuzzEnvironment::fail("analog stream length differs from the buffer's frames");
        for (int i = 0; i < stream->length(); ++i) {
            const double volts = converter.fromDevice(want.codes[size_t(i)]);
            // Written as a negated "within tolerance" so that a NaN difference, for which every
            // comparison is false, fails too.
            if (!(std::fabs(stream->getDoubleValue(i) - volts) <= VoltsTolerance))
                FuzzEnvironment::fail("analog sample differs from the converted code");
        }
    }
}

// Every value read lands here, so that no read is optimised away.
volatile double readSink = 0.0;

// What the window reads of every capture once it is decoded.
void readEverything(DataSet& set, SignalMeasurement& measurement, WaveformMeasurement& waveform,
                    SpectralAnalysis& spectrum, const Settings& settings) {
    readSink = set.getTriggerChannelOffset();
    for (double x : *set.getXAxis())
        readSink = x;
    for (int s = 0; s < set.length(); ++s) {
        DataStream* stream = set.getData(s);
        for (int i = 0; i < stream->length(); ++i)
            readSink = stream->getDoubleValue(i);
    }
    DataStream* first = set.getData(0);
    // A capture may start with a digital stream, or hold no whole frame at all; neither has
    // samples to measure.
    if (!first || first->getType() != DataStream::Double || first->getDouble()->isEmpty())
        return;
    const QVector<double>& samples = *first->getDouble();
    // Must run first: the waveform measurement takes this object, and the spectrum takes its
    // average.
    measurement.input(&samples);
    waveform.input(samples.constData(), samples.size(), measurement, first->getOffset(),
                   settings.sampleRate);
    const double* magnitudes =
        spectrum.compute(samples.constData(), samples.size(), measurement.average);
    // Stays in step with the resize at the start of each input, which uses the same length.
    for (int i = 0; i < settings.spectrumLength / 2; ++i)
        readSink = magnitudes[i];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv);
    return 0;
}

// The data set and averaging last for the whole input, so each record meets what earlier ones left
// behind. A record is decoded twice, by the set and by decodeIndependently, and the results are
// compared before anything else uses the capture.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept between inputs, so length and window must be set again for each one, or a result would
    // depend on the input before.
    static SpectralAnalysis spectrum(SpectrumLengths[0]);
    FuzzRecords input(data, size);
    const Settings settings = readSettings(input.take(HeaderBytes));
    spectrum.resize(settings.spectrumLength);
    spectrum.enableWindow(settings.window);

    DataConverter converter(0, CodeMax, 0.0f, LevelMax);
    converter.setDestMax(settings.supplyVolts);
    DataSet set(2, 1.0);
    if (settings.limited)
        set.setMaximumStreams(ScopeChannels);
    CaptureAveraging averaging;
    averaging.setDepth(settings.averagingDepth);
    SignalMeasurement measurement;
    WaveformMeasurement waveform;
    // One percent of the full scale just set from the supply voltage: 0.033 V at 3.3 V.
    waveform.setMinimumSwing(converter.getDestMax() * 0.01);

    FuzzRecords::Record record;
    while (input.next(record)) {
        // A kind of 0x35, for example, gives mask 5 (channels 0 and 2), the digital-only scheme
        // and trigger channel 1. The trigger channel can reach 7, beyond the scope's four
        // channels.
        const auto scheme = (record.kind & 0x10) ? DataSet::DigitalOnly : DataSet::Stacked;
        set.setChannelMask(record.kind & 0x0F);
        set.setTriggerChannel(record.kind >> 5);
        set.setOffsetCalculation(scheme, 0.0);
        set.setTrigger(settings.triggerPosition, settings.triggerLevel);
        set.setSamplingFrequency(settings.sampleRate * 0.001f);

        const QByteArray payload = record.toByteArray();
        const ExpectedCapture expected =
            decodeIndependently(payload, settings.limited ? ScopeChannels : INT32_MAX);
        // Guarded pointers turn null when their stream is deleted, so a new stream at the same
        // address cannot pass for the old one.
        std::vector<QPointer<DataStream>> before;
        for (int s = 0; s < set.length(); ++s)
            before.emplace_back(set.getData(s));
        BinaryTransfer transfer(1);
        transfer.allocate(payload.size());
        transfer.write(reinterpret_cast<const unsigned char*>(payload.constData()), payload.size());

        const double top = set.dataInput(&transfer, &converter);
        if (set.lastInputAccepted() != expected.accepted)
            FuzzEnvironment::fail("payload accepted or rejected against its layout");
        // A rejected payload must leave the previous capture in place: same count and the same
        // stream objects.
        if (!expected.accepted) {
            if (top != DataSet::RejectedStackHeight || set.length() != int(before.size()))
                FuzzEnvironment::fail("rejected payload changed the kept capture");
            for (int s = 0; s < set.length(); ++s) {
                if (set.getData(s) != before[size_t(s)])
                    FuzzEnvironment::fail("rejected payload replaced a stream");
            }
            continue;
        }
        // Exact comparison works here because the expected heights are small multiples of 4, which
        // a double holds exactly.
        if (top != expectedStackHeight(expected, scheme))
            FuzzEnvironment::fail("offset stack height differs from the streams");
        // Compares with this payload alone, so it comes before averaging is handed the set.
        checkDecoded(set, expected, converter);
        averaging.average(&set, converter.getDestMax());
        readEverything(set, measurement, waveform, spectrum, settings);
    }
    return 0;
}
