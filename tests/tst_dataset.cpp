/*
 * Checks how DataSet splits a capture payload into DataStream objects, shifts them apart by
 * offsets, computes the time axis and serves scripts. A typical test builds a payload with
 * capture, passes it through feed, which wraps it in a transfer and calls dataInput, and then
 * compares streams, offsets, x axis or the returned stack height. Mask, trigger and frequency are
 * set before the feed they should affect, because decoding uses them. Pointers to streams are held
 * across feeds to tell reuse from replacement, and a few tests work on a DataStream without a set.
 */
#include "CapturePayload.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "DataStream.h"
#include "ExactCompare.h"
#include "InstructionSetForm.h"
#include "Protocol.h"
#include "TestStep.h"

#include <QJSEngine>
#include <QPointer>
#include <QtTest>

#include <limits>
#include <memory>
#include <vector>

using CapturePayload::analogFrames;
using CapturePayload::bytes;
using CapturePayload::descriptor;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// The low two bits of a descriptor byte. The two bits above hold the bytes per sample and the high
// four the channel count, so 0x18 is one channel of two-byte analog samples and 0x15 one of
// one-byte digital samples. Values 2 and 3 are undefined and get a payload refused.
enum BufferType { Analog = 0, Digital = 1 };

// One analog channel of two-byte samples, one digital channel of one-byte samples.
const char OneAnalog = descriptor(1, 2, Analog);
const char TwoAnalog = descriptor(2, 2, Analog);
const char OneDigital = descriptor(1, 1, Digital);
// The oscilloscope's inputs: the most streams one of its captures can have.
constexpr int ScopeChannels = 4;

// A payload is the number of buffers in one byte, one descriptor byte for each, then the data of
// the buffers in the same order. No lengths are included: a reader has to work them out from the
// descriptors.
QByteArray capture(const QByteArray& descriptors, const QByteArray& data) {
    return static_cast<char>(descriptors.size()) + descriptors + data;
}

// Ten data bytes over frames of 2 + 1 + 2 bytes give two samples per stream. With this order the
// two offset schemes place the last stream differently.
QByteArray analogDigitalAnalog() {
    return capture(QByteArray() + OneAnalog + OneDigital + OneAnalog,
                   analogFrames({{100, 200}}) + bytes({0xA5, 0x3C}) + analogFrames({{300, 400}}));
}

// Measured values of a stream: volts of a Double stream, byte values of a Bits stream.
QVector<double> measured(DataStream* stream) {
    QVector<double> values;
    for (int i = 0; i < stream->length(); ++i) {
        values.append(stream->getDoubleValue(i));
    }
    return values;
}

QVector<double> offsetsOf(DataSet& set) {
    QVector<double> offsets;
    for (int i = 0; i < set.length(); ++i) {
        offsets.append(set.getData(i)->getOffset());
    }
    return offsets;
}

} // namespace

class TestDataSet : public QObject {
    Q_OBJECT

private:
    double feed(DataSet& set, const QByteArray& payload, DataConverter* converter = nullptr);
    void verifyShiftedByOffsets(DataSet& set, const QVector<QVector<double>>& values);

    // Codes read as volts one to one, so that expected samples are plain numbers.
    DataConverter unitConverter{0, 4096, 0.0f, 4096.0f};

private slots:
    void emptySetBeforeFirstCapture();
    void decodesCapture_data();
    void decodesCapture();
    void rejectsPayloadAndKeepsCapture_data();
    void rejectsPayloadAndKeepsCapture();
    void nullTransferOrConverterRejected();
    void anyStreamCountUntilALimitIsSet();
    void sameShapeReusesStreamsAndStorage_data();
    void sameShapeReusesStreamsAndStorage();
    void channelCountChangeReplacesAllStreams();
    void typeChangeReplacesOnlyThatStream();
    void xAxisFollowsSampleCount();
    void triggerCorrection_data();
    void triggerCorrection();
    void constructorShapesChannelMask_data();
    void constructorShapesChannelMask();
    void triggerChannelOffset_data();
    void triggerChannelOffset();
    void switchingOffsetScheme_data();
    void switchingOffsetScheme();
    void nextCaptureUsesDecodingScheme();
    void streamOffsets();
    void streamConstruction();
    void streamConvertsCodesWithOffset();
    void timesAndOffsetsInEveryForm_data();
    void timesAndOffsetsInEveryForm();
    void scriptAccess_data();
    void scriptAccess();
    void scriptSetsMaskAndTriggerChannel();
    void scriptEngineNeverOwnsStreams();
};

// The transfer ends with this call, so whatever a test reads afterwards has to be held by the set
// itself. Without a converter of its own a test gets unitConverter, which makes one code one volt.
double TestDataSet::feed(DataSet& set, const QByteArray& payload, DataConverter* converter) {
    auto transfer = CapturePayload::transfer(payload);
    return set.dataInput(transfer.get(), converter ? converter : &unitConverter);
}

// Every Double sample holds its measured value plus the stream's offset; the script's view
// (getDoubleValue) is the measured value itself.
void TestDataSet::verifyShiftedByOffsets(DataSet& set, const QVector<QVector<double>>& values) {
    // A failed check returns from this helper and not from the test that called it, which is why
    // the tests call it through STEP.
    QCOMPARE(set.length(), values.size());
    for (int s = 0; s < values.size(); ++s) {
        DataStream* stream = set.getData(s);
        QCOMPARE(measured(stream), values.at(s));
        // Bits streams carry an offset but leave their bytes alone, so there is nothing more to
        // check for them.
        if (stream->getType() == DataStream::Double) {
            for (int i = 0; i < values.at(s).size(); ++i) {
                COMPARE_EXACT(stream->getDouble()->at(i), values.at(s).at(i) + stream->getOffset());
            }
        }
    }
}

void TestDataSet::emptySetBeforeFirstCapture() {
    DataSet set(2, 1.0);
    QCOMPARE(set.length(), 0);
    QVERIFY(set.getXAxis());
    QVERIFY(set.getXAxis()->isEmpty());
    QVERIFY(!set.getData(0));
    COMPARE_EXACT(set.getTriggerChannelOffset(), 0.0);
    COMPARE_EXACT(set.getTriggerOffset(0), 0.0);
    // Without streams the digital-only scheme still answers 4.0, the height of the one band it
    // keeps for analog streams. Back in the stacked scheme nothing is stacked and the height is 0.
    COMPARE_EXACT(set.setOffsetCalculation(DataSet::DigitalOnly, 0.0), 4.0);
    COMPARE_EXACT(set.setOffsetCalculation(DataSet::Stacked, 0.0), 0.0);
}

void TestDataSet::decodesCapture_data() {
    QTest::addColumn<int>("scheme");
    QTest::addColumn<float>("fullScale");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QVector<int>>("types");
    QTest::addColumn<QVector<QVector<double>>>("values");
    QTest::addColumn<QVector<double>>("offsets");
    QTest::addColumn<double>("stackHeight");
    QTest::addColumn<int>("samples");

    const int stacked = DataSet::Stacked;
    const int digitalOnly = DataSet::DigitalOnly;
    const int D = DataStream::Double;
    const int B = DataStream::Bits;

    // When stacked, each stream takes a band 4 V high, whatever the converter's full scale. The
    // height returned is the sum of the bands, so one stream gives 4.0 while its own offset is 0.
    QTest::newRow("one analog channel")
        << stacked << 3.3f << bytes({0x01, 0x18, 0xFF, 0x0F, 0x00, 0x08}) << QVector<int>{D}
        << QVector<QVector<double>>{{3.2991943f, 1.65f}} << QVector<double>{0.0} << 4.0 << 2;
    QTest::newRow("analog and digital buffers")
        << stacked << 3.3f << bytes({0x02, 0x18, 0x15, 0xFF, 0x0F, 0x00, 0x08, 0xA5, 0x3C})
        << QVector<int>{D, B} << QVector<QVector<double>>{{3.2991943f, 1.65f}, {0xA5, 0x3C}}
        << QVector<double>{0.0, 4.0} << 8.0 << 2;
    // Within a buffer the channels are interleaved: the first frame holds 0, 1000, 2048 and 4095,
    // one code per channel, and becomes sample 0 of the four streams.
    QTest::newRow("four interleaved analog channels")
        << stacked << 4096.0f
        << capture(QByteArray(1, descriptor(4, 2, Analog)),
                   analogFrames(
                       {{0, 1, 2}, {1000, 1001, 1002}, {2048, 2049, 2050}, {4095, 4094, 4093}}))
        << QVector<int>{D, D, D, D}
        << QVector<QVector<double>>{{0, 1, 2},
                                    {1000, 1001, 1002},
                                    {2048, 2049, 2050},
                                    {4095, 4094, 4093}}
        << QVector<double>{0.0, 4.0, 8.0, 12.0} << 16.0 << 3;
    QTest::newRow("analog, digital, analog stacked")
        << stacked << 4096.0f << analogDigitalAnalog() << QVector<int>{D, B, D}
        << QVector<QVector<double>>{{100, 200}, {0xA5, 0x3C}, {300, 400}}
        << QVector<double>{0.0, 4.0, 8.0} << 12.0 << 2;
    // The first analog stream lies at 0 and the digital one at 4.0, above the analog band. The
    // analog stream decoded after it lies at 4.0 as well instead of taking a band of its own, so
    // the height is 8.0, not 12.0.
    QTest::newRow("analog, digital, analog digital only")
        << digitalOnly << 4096.0f << analogDigitalAnalog() << QVector<int>{D, B, D}
        << QVector<QVector<double>>{{100, 200}, {0xA5, 0x3C}, {300, 400}}
        << QVector<double>{0.0, 4.0, 4.0} << 8.0 << 2;
    QTest::newRow("two digital channels stacked")
        << stacked << 4096.0f
        << capture(QByteArray(1, descriptor(2, 1, Digital)), bytes({0x11, 0x22, 0x33, 0x44}))
        << QVector<int>{B, B} << QVector<QVector<double>>{{0x11, 0x33}, {0x22, 0x44}}
        << QVector<double>{0.0, 4.0} << 8.0 << 2;
    // The analog band is kept free even without an analog stream, so the first digital stream
    // starts at 4.0 and the height is one band more than when stacked.
    QTest::newRow("two digital channels digital only")
        << digitalOnly << 4096.0f
        << capture(QByteArray(1, descriptor(2, 1, Digital)), bytes({0x11, 0x22, 0x33, 0x44}))
        << QVector<int>{B, B} << QVector<QVector<double>>{{0x11, 0x33}, {0x22, 0x44}}
        << QVector<double>{4.0, 8.0} << 12.0 << 2;
    // A digital stream holds each byte of its samples, so two samples of two bytes give a stream
    // length of 4 while the x axis has 2 entries.
    QTest::newRow("two-byte digital samples")
        << stacked << 4096.0f
        << capture(QByteArray(1, descriptor(1, 2, Digital)), bytes({0x11, 0x22, 0x33, 0x44}))
        << QVector<int>{B} << QVector<QVector<double>>{{0x11, 0x22, 0x33, 0x44}}
        << QVector<double>{0.0} << 4.0 << 2;
    // The code is in the first two bytes of a sample; the third, 0xEE, is skipped. Low byte first,
    // 0xFF 0x0F is 4095.
    QTest::newRow("three-byte analog samples")
        << stacked << 4096.0f
        << capture(QByteArray(1, descriptor(1, 3, Analog)),
                   bytes({0xFF, 0x0F, 0xEE, 0x00, 0x08, 0xEE}))
        << QVector<int>{D} << QVector<QVector<double>>{{4095, 2048}} << QVector<double>{0.0} << 4.0
        << 2;
    // Ten data bytes in frames of four leave two bytes over. With a single buffer such a tail is
    // ignored; with two buffers it gets the payload rejected, since their shares of the data no
    // longer come out even.
    QTest::newRow("partial analog frame dropped")
        << stacked << 4096.0f
        << capture(QByteArray(1, TwoAnalog), analogFrames({{1, 2}, {3, 4}}) + bytes({0x05, 0x00}))
        << QVector<int>{D, D} << QVector<QVector<double>>{{1, 2}, {3, 4}}
        << QVector<double>{0.0, 4.0} << 8.0 << 2;
    QTest::newRow("partial digital frame dropped")
        << stacked << 4096.0f
        << capture(QByteArray(1, descriptor(2, 1, Digital)), bytes({0x11, 0x22, 0x33, 0x44, 0x55}))
        << QVector<int>{B, B} << QVector<QVector<double>>{{0x11, 0x33}, {0x22, 0x44}}
        << QVector<double>{0.0, 4.0} << 8.0 << 2;
    // The empty buffer adds nothing to the frame size and makes no stream, so the data belongs to
    // the second descriptor in full.
    QTest::newRow("buffer without channels")
        << stacked << 4096.0f
        << capture(QByteArray() + descriptor(0, 2, Analog) + OneAnalog, analogFrames({{7, 8}}))
        << QVector<int>{D} << QVector<QVector<double>>{{7, 8}} << QVector<double>{0.0} << 4.0 << 2;
    // Still an accepted capture: the stream exists, is empty and takes its band.
    QTest::newRow("no data bytes")
        << stacked << 4096.0f << capture(QByteArray(1, OneAnalog), {}) << QVector<int>{D}
        << QVector<QVector<double>>{{}} << QVector<double>{0.0} << 4.0 << 0;
}

void TestDataSet::decodesCapture() {
    QFETCH(int, scheme);
    QFETCH(float, fullScale);
    QFETCH(QByteArray, payload);
    QFETCH(QVector<int>, types);
    QFETCH(QVector<QVector<double>>, values);
    QFETCH(QVector<double>, offsets);
    QFETCH(double, stackHeight);
    QFETCH(int, samples);
    DataConverter converter(0, 4096, 0.0f, fullScale);
    DataSet set(2, 1.0);
    set.setMaximumStreams(ScopeChannels);
    set.setOffsetCalculation(static_cast<DataSet::OffsetCalculation>(scheme), 0.0);

    COMPARE_EXACT(feed(set, payload, &converter), stackHeight);
    QVERIFY(set.lastInputAccepted());

    QCOMPARE(set.length(), types.size());
    for (int s = 0; s < types.size(); ++s) {
        QCOMPARE(static_cast<int>(set.getData(s)->getType()), types.at(s));
    }
    QCOMPARE(offsetsOf(set), offsets);
    STEP(verifyShiftedByOffsets(set, values));
    QCOMPARE(set.getXAxis()->size(), samples);
}

void TestDataSet::rejectsPayloadAndKeepsCapture_data() {
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("empty payload") << QByteArray();
    QTest::newRow("no buffers") << bytes({0x00, 0x01, 0x02});
    QTest::newRow("descriptors missing") << bytes({0x02, 0x18});
    // 0x18 and 0x28 make frames of 2 + 4 bytes, and seven data bytes are no multiple of six.
    QTest::newRow("data not shared exactly") << bytes({0x02, 0x18, 0x28, 1, 2, 3, 4, 5, 6, 7});
    QTest::newRow("only buffers without channels") << bytes({0x01, 0x08, 1, 2});
    QTest::newRow("only buffers without sample width") << bytes({0x01, 0x10, 1, 2});
    QTest::newRow("buffer type 2") << bytes({0x01, 0x1A, 1, 2});
    QTest::newRow("buffer type 3") << bytes({0x01, 0x1B, 1, 2});
    // The first buffer alone would be valid; one undefined type is enough to refuse the whole
    // payload.
    QTest::newRow("undefined type behind a good buffer") << bytes({0x02, 0x18, 0x1A, 1, 2, 3, 4});
    // 0x14 describes one-byte analog samples, while a code takes two bytes.
    QTest::newRow("analog code wider than its sample") << bytes({0x01, 0x14, 1, 2});
    QTest::newRow("digital channel without sample width") << bytes({0x02, 0x18, 0x11, 1, 2});
    // These are 120 streams without a single data byte, so the limit has to be applied to the
    // descriptors, not to the amount of data.
    QTest::newRow("eight empty buffers of 15 digital channels")
        << capture(QByteArray(8, descriptor(15, 1, Digital)), {});
    QTest::newRow("five analog channels") << capture(QByteArray(1, descriptor(5, 2, Analog)),
                                                     analogFrames({{1}, {2}, {3}, {4}, {5}}));
    // Digital channels count towards the limit too: 4 + 1 exceeds ScopeChannels.
    QTest::newRow("four analog channels and a digital one")
        << capture(QByteArray() + descriptor(4, 2, Analog) + OneDigital,
                   analogFrames({{1}, {2}, {3}, {4}}) + bytes({0x55}));
}

void TestDataSet::rejectsPayloadAndKeepsCapture() {
    QFETCH(QByteArray, payload);
    DataSet set(2, 1.0);
    set.setMaximumStreams(ScopeChannels);
    // Puts the crossing halfway between samples 1 and 2, so the time axis that must be kept starts
    // at 0.5 instead of a plain 0.
    set.setTrigger(0.5, 1.5);
    const QByteArray good = capture(QByteArray() + OneAnalog + OneDigital,
                                    analogFrames({{0, 1, 2, 3}}) + bytes({0x01, 0x02, 0x03, 0x04}));
    feed(set, good);
    QVERIFY(set.lastInputAccepted());
    // QPointer turns null when its object is deleted, so a new stream that happens to get the old
    // address is noticed as well.
    const QPointer<DataStream> first = set.getData(0);
    const QPointer<DataStream> second = set.getData(1);
    // A copy, because the pointer from getXAxis would show any change made by the rejected feed.
    const QVector<double> xAxis = *set.getXAxis();

    COMPARE_EXACT(feed(set, payload), DataSet::RejectedStackHeight);
    QVERIFY(!set.lastInputAccepted());

    QCOMPARE(set.length(), 2);
    QVERIFY(first && second);
    QCOMPARE(set.getData(0), first.data());
    QCOMPARE(set.getData(1), second.data());
    STEP(verifyShiftedByOffsets(set, {{0, 1, 2, 3}, {1, 2, 3, 4}}));
    QCOMPARE(offsetsOf(set), (QVector<double>{0.0, 4.0}));
    QCOMPARE(*set.getXAxis(), xAxis);

    feed(set, good);
    QVERIFY(set.lastInputAccepted());
}

void TestDataSet::nullTransferOrConverterRejected() {
    DataSet set(2, 1.0);
    QVERIFY(!set.lastInputAccepted());
    COMPARE_EXACT(set.dataInput(nullptr, &unitConverter), DataSet::RejectedStackHeight);
    QVERIFY(!set.lastInputAccepted());
    // The payload is valid here, which leaves the missing converter as the sole reason to refuse
    // it.
    auto transfer = CapturePayload::transfer(bytes({0x01, 0x18, 0xFF, 0x0F}));
    COMPARE_EXACT(set.dataInput(transfer.get(), nullptr), DataSet::RejectedStackHeight);
    QVERIFY(!set.lastInputAccepted());
    QCOMPARE(set.length(), 0);
}

void TestDataSet::anyStreamCountUntilALimitIsSet() {
    DataSet set(2, 1.0);
    const QByteArray fiveStreams =
        capture(QByteArray(1, descriptor(5, 2, Analog)), analogFrames({{1}, {2}, {3}, {4}, {5}}));
    feed(set, fiveStreams);
    QVERIFY(set.lastInputAccepted());
    QCOMPARE(set.length(), 5);

    set.setMaximumStreams(ScopeChannels);
    COMPARE_EXACT(feed(set, fiveStreams), DataSet::RejectedStackHeight);
    QCOMPARE(set.length(), 5);
}

void TestDataSet::sameShapeReusesStreamsAndStorage_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<double>("firstSample");

    const char fourAnalog = descriptor(4, 2, Analog);
    QTest::newRow("four analog channels")
        << capture(QByteArray(1, fourAnalog), analogFrames({{1, 2}, {3, 4}, {5, 6}, {7, 8}}))
        << capture(QByteArray(1, fourAnalog),
                   analogFrames({{11, 12}, {13, 14}, {15, 16}, {17, 18}}))
        << 11.0;
    QTest::newRow("analog, digital, analog")
        << analogDigitalAnalog()
        << capture(QByteArray() + OneAnalog + OneDigital + OneAnalog,
                   analogFrames({{9, 8}}) + bytes({0x01, 0x02}) + analogFrames({{7, 6}}))
        << 9.0;
}

void TestDataSet::sameShapeReusesStreamsAndStorage() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(double, firstSample);
    DataSet set(4, 1.0);
    feed(set, first);
    QVector<QPointer<DataStream>> streams;
    QVector<const void*> storage;
    for (int s = 0; s < set.length(); ++s) {
        DataStream* stream = set.getData(s);
        streams.append(stream);
        // constData is used because data() may detach a shared vector and so move the very buffer
        // being compared.
        storage.append(stream->getType() == DataStream::Double
                           ? static_cast<const void*>(stream->getDouble()->constData())
                           : static_cast<const void*>(stream->getBits()->constData()));
    }
    QVector<double>* xAxis = set.getXAxis();
    const double* xStorage = xAxis->constData();

    feed(set, second);

    QCOMPARE(set.length(), streams.size());
    for (int s = 0; s < set.length(); ++s) {
        DataStream* stream = set.getData(s);
        QVERIFY(streams.at(s));
        QCOMPARE(stream, streams.at(s).data());
        const void* now = stream->getType() == DataStream::Double
                              ? static_cast<const void*>(stream->getDouble()->constData())
                              : static_cast<const void*>(stream->getBits()->constData());
        QCOMPARE(now, storage.at(s));
    }
    QCOMPARE(set.getXAxis(), xAxis);
    QCOMPARE(xAxis->constData(), xStorage);
    // Shows that the second capture was really written into the reused buffers.
    COMPARE_EXACT(set.getData(0)->getDoubleValue(0), firstSample);
}

void TestDataSet::channelCountChangeReplacesAllStreams() {
    DataSet set(2, 1.0);
    feed(set, capture(QByteArray(1, OneAnalog), analogFrames({{1, 2}})));
    const QPointer<DataStream> old = set.getData(0);

    feed(set, capture(QByteArray(1, TwoAnalog), analogFrames({{1, 2}, {3, 4}})));

    QVERIFY(!old);
    QCOMPARE(set.length(), 2);
    STEP(verifyShiftedByOffsets(set, {{1, 2}, {3, 4}}));
}

void TestDataSet::typeChangeReplacesOnlyThatStream() {
    DataSet set(2, 1.0);
    feed(set, capture(QByteArray(1, TwoAnalog), analogFrames({{1, 2}, {3, 4}})));
    const QPointer<DataStream> kept = set.getData(0);
    const QPointer<DataStream> replaced = set.getData(1);

    // The count stays at two and stream 0 stays analog, so its object survives; stream 1 changes
    // from Double to Bits and needs a new one.
    feed(set, capture(QByteArray() + OneAnalog + OneDigital,
                      analogFrames({{5, 6}}) + bytes({0x0F, 0xF0})));

    QVERIFY(kept);
    QCOMPARE(set.getData(0), kept.data());
    QVERIFY(!replaced);
    QCOMPARE(set.getData(1)->getType(), DataStream::Bits);
    STEP(verifyShiftedByOffsets(set, {{5, 6}, {0x0F, 0xF0}}));
}

void TestDataSet::xAxisFollowsSampleCount() {
    DataSet set(2, 4.0);
    // Fetched before the first capture: the axis is refilled in place, so the pointer stays the
    // same across captures.
    QVector<double>* xAxis = set.getXAxis();
    feed(set, capture(QByteArray(1, OneAnalog), analogFrames({{1, 2, 3}})));
    // Time i is i / frequency: at a frequency of 4 the step is 0.25, at 0.5 it is 2. The new
    // frequency shows in the capture fed after it.
    QCOMPARE(*xAxis, (QVector<double>{0.0, 0.25, 0.5}));

    set.setSamplingFrequency(0.5);
    feed(set, capture(QByteArray(1, OneAnalog), analogFrames({{1, 2, 3, 4, 5}})));

    QCOMPARE(set.getXAxis(), xAxis);
    QCOMPARE(*xAxis, (QVector<double>{0.0, 2.0, 4.0, 6.0, 8.0}));
}

void TestDataSet::triggerCorrection_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("level");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("correction");

    // Ten frames of two analog channels; samples 4 and 5 are the ones around position 0.5.
    auto pair = [](QVector<int> first, QVector<int> second) {
        return capture(QByteArray(1, TwoAnalog), analogFrames({first, second}));
    };
    const QVector<int> flat(10, 0);
    const QVector<int> step{0, 0, 0, 0, 1, 2, 2, 2, 2, 2};
    const QVector<int> steep{0, 0, 0, 0, 1, 5, 5, 5, 5, 5};
    const QVector<int> falling{3, 3, 3, 3, 3, 1, 1, 1, 1, 1};
    const QVector<int> level{1, 3, 0, 0, 2, 2, 0, 0, 0, 0};

    // The crossing is interpolated between samples 4 and 5, and the correction is 1 - (level -
    // earlier) / (later - earlier). From 1 to 2 at level 1.5 that is 0.5; from 1 to 5 at level 2.0
    // it is 0.75, and from 3 down to 1 at level 2.5 it is also 0.75.
    QTest::newRow("rising halfway") << pair(step, flat) << 0.5 << 1.5 << 3u << 0 << 0.5;
    QTest::newRow("rising a quarter") << pair(steep, flat) << 0.5 << 2.0 << 3u << 0 << 0.75;
    QTest::newRow("falling a quarter") << pair(falling, flat) << 0.5 << 2.5 << 3u << 0 << 0.75;
    // The expected value is computed in float and then widened, because 1.3 in double arithmetic
    // would differ in its last digits.
    QTest::newRow("single precision")
        << pair(step, flat) << 0.5 << 1.3 << 3u << 0 << double(1.0f - (1.3f - 1.0f));
    QTest::newRow("level on the earlier sample")
        << pair(step, flat) << 0.5 << 1.0 << 3u << 0 << 1.0;
    QTest::newRow("level on the later sample") << pair(step, flat) << 0.5 << 2.0 << 3u << 0 << 0.0;
    // Without a crossing between the two samples the times are left uncorrected.
    QTest::newRow("both samples above") << pair(step, flat) << 0.5 << 0.5 << 3u << 0 << 0.0;
    QTest::newRow("both samples below") << pair(step, flat) << 0.5 << 2.5 << 3u << 0 << 0.0;
    // Equal samples would make the divisor zero, so a flat stretch on the level counts as no
    // crossing.
    QTest::newRow("flat on the level") << pair(level, flat) << 0.5 << 2.0 << 3u << 0 << 0.0;
    QTest::newRow("position at the end") << pair(step, flat) << 1.0 << 1.5 << 3u << 0 << 0.0;
    QTest::newRow("position beyond the end") << pair(step, flat) << 7.0 << 1.5 << 3u << 0 << 0.0;
    // Samples 0 and 1 are 1 and 3: 1 - (2.5 - 1) / 2 is 0.25. There is no sample before the first,
    // so the earliest usable pair serves positions at or below 0, and NaN too.
    QTest::newRow("position at the start uses samples 0 and 1")
        << pair(level, flat) << 0.0 << 2.5 << 3u << 0 << 0.25;
    QTest::newRow("negative position uses samples 0 and 1")
        << pair(level, flat) << -0.5 << 2.5 << 3u << 0 << 0.25;
    QTest::newRow("NaN position uses samples 0 and 1")
        << pair(level, flat) << NaN << 2.5 << 3u << 0 << 0.25;
    // Stream 1 is stored 4 V up, as 5 and 9. The level refers to measured volts, so the offset has
    // to be taken off before the comparison with 2.0.
    QTest::newRow("second channel, offset removed")
        << pair(flat, steep) << 0.5 << 2.0 << 3u << 1 << 0.75;
    // Both streams cross 1.5 but at different places, 0.875 for stream 0 and 0.5 for stream 1, so
    // the result tells which one was used.
    QTest::newRow("trigger channel switched off uses stream 0")
        << pair(steep, step) << 0.5 << 1.5 << 3u << 2 << 0.875;
    // Streams are matched to the enabled channels in order. With mask 0b101, channel 2 has one
    // enabled channel below it and is therefore stream 1.
    QTest::newRow("third channel with the second off is stream 1")
        << pair(steep, step) << 0.5 << 1.5 << 5u << 2 << 0.5;
    QTest::newRow("stream index beyond the capture uses stream 0")
        << pair(steep, step) << 0.5 << 1.5 << 15u << 3 << 0.875;
    QTest::newRow("negative trigger channel uses stream 0")
        << pair(steep, step) << 0.5 << 1.5 << 3u << -1 << 0.875;
    QTest::newRow("trigger channel beyond the mask uses stream 0")
        << pair(steep, step) << 0.5 << 1.5 << 3u << 40 << 0.875;
    QTest::newRow("digital trigger stream")
        << capture(QByteArray() + OneAnalog + OneDigital,
                   analogFrames({step}) + QByteArray(10, char(0x01)))
        << 0.5 << 1.5 << 3u << 1 << 0.0;
}

void TestDataSet::triggerCorrection() {
    QFETCH(QByteArray, payload);
    QFETCH(double, position);
    QFETCH(double, level);
    QFETCH(uint, mask);
    QFETCH(int, channel);
    QFETCH(double, correction);
    const double frequency = 2.0;
    DataSet set(2, frequency);
    set.setTrigger(position, level);
    set.setChannelMask(mask);
    set.setTriggerChannel(channel);

    feed(set, payload);

    const QVector<double>& xAxis = *set.getXAxis();
    QCOMPARE(xAxis.size(), 10);
    for (int i = 0; i < xAxis.size(); ++i) {
        COMPARE_EXACT(xAxis.at(i), (i + correction) / frequency);
    }
}

void TestDataSet::constructorShapesChannelMask_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("triggerChannel");
    QTest::addColumn<double>("offset");

    // Two stacked analog streams: a trigger on channel 1 is stream 1 (4 V up) only while the mask
    // has channel 1 switched on.
    QTest::newRow("two channels, trigger on the second") << 2 << 1 << 4.0;
    // The constructor enables the lowest channels: two give mask 0b11, one gives 0b1. With channel
    // 1 off, stream 0 and its offset 0 answer instead.
    QTest::newRow("one channel, second is off") << 1 << 1 << 0.0;
    QTest::newRow("no channels taken as one") << 0 << 1 << 0.0;
    QTest::newRow("negative count taken as one") << -3 << 1 << 0.0;
    // Shifting by the width of the mask or more is undefined in C++, so a count this large needs
    // its own handling and still has to enable channel 1.
    QTest::newRow("more channels than mask bits") << 40 << 1 << 4.0;
}

void TestDataSet::constructorShapesChannelMask() {
    QFETCH(int, channels);
    QFETCH(int, triggerChannel);
    QFETCH(double, offset);
    DataSet set(channels, 1.0);
    set.setTriggerChannel(triggerChannel);

    feed(set, capture(QByteArray(1, TwoAnalog), analogFrames({{1, 2}, {3, 4}})));

    COMPARE_EXACT(set.getTriggerChannelOffset(), offset);
}

void TestDataSet::triggerChannelOffset_data() {
    QTest::addColumn<int>("scheme");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("offset");

    QTest::newRow("first stream") << int(DataSet::Stacked) << 7u << 0 << 0.0;
    QTest::newRow("second stream, stacked") << int(DataSet::Stacked) << 7u << 1 << 4.0;
    // Channel 2 is stream 1 here, because channel 1 is off; its offset is 4.0 and not the 8.0 of
    // stream 2.
    QTest::newRow("third channel with the second off") << int(DataSet::Stacked) << 5u << 2 << 4.0;
    QTest::newRow("switched off") << int(DataSet::Stacked) << 3u << 2 << 0.0;
    QTest::newRow("digital stream, digital only") << int(DataSet::DigitalOnly) << 7u << 1 << 4.0;
    QTest::newRow("analog after digital, digital only")
        << int(DataSet::DigitalOnly) << 7u << 2 << 4.0;
}

void TestDataSet::triggerChannelOffset() {
    QFETCH(int, scheme);
    QFETCH(uint, mask);
    QFETCH(int, channel);
    QFETCH(double, offset);
    DataSet set(3, 1.0);
    set.setOffsetCalculation(static_cast<DataSet::OffsetCalculation>(scheme), 0.0);
    set.setChannelMask(mask);
    set.setTriggerChannel(channel);

    feed(set, analogDigitalAnalog());

    COMPARE_EXACT(set.getTriggerChannelOffset(), offset);
}

void TestDataSet::switchingOffsetScheme_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QVector<QVector<double>>>("values");
    QTest::addColumn<QVector<double>>("offsets");
    QTest::addColumn<double>("stackHeight");

    const int stacked = DataSet::Stacked;
    const int digitalOnly = DataSet::DigitalOnly;
    const QVector<QVector<double>> mixed{{100, 200}, {0xA5, 0x3C}, {300, 400}};

    // The analog stream behind a digital one already carries an offset in DigitalOnly; switching
    // must not stack the new offset on top of it.
    QTest::newRow("analog, digital, analog to stacked")
        << analogDigitalAnalog() << digitalOnly << stacked << mixed
        << QVector<double>{0.0, 4.0, 8.0} << 12.0;
    // Switching does not repeat the layout of a decode: the analog stream behind the digital one
    // goes to 0.0 here, whereas a capture decoded in this scheme puts it at 4.0.
    QTest::newRow("analog, digital, analog to digital only")
        << analogDigitalAnalog() << stacked << digitalOnly << mixed
        << QVector<double>{0.0, 4.0, 0.0} << 8.0;
    QTest::newRow("digital first to digital only")
        << capture(QByteArray() + OneDigital + OneAnalog,
                   bytes({0x01, 0x02}) + analogFrames({{5, 6}}))
        << stacked << digitalOnly << QVector<QVector<double>>{{1, 2}, {5, 6}}
        << QVector<double>{0.0, 0.0} << 4.0;
    QTest::newRow("two analog to digital only")
        << capture(QByteArray(1, TwoAnalog), analogFrames({{1, 2}, {3, 4}})) << stacked
        << digitalOnly << QVector<QVector<double>>{{1, 2}, {3, 4}} << QVector<double>{0.0, 0.0}
        << 4.0;
    // An unchanged scheme leaves the offsets as they are and returns 0.0, which a caller must not
    // take for a new stack height.
    QTest::newRow("already stacked") << analogDigitalAnalog() << stacked << stacked << mixed
                                     << QVector<double>{0.0, 4.0, 8.0} << 0.0;
    QTest::newRow("already digital only") << analogDigitalAnalog() << digitalOnly << digitalOnly
                                          << mixed << QVector<double>{0.0, 4.0, 4.0} << 0.0;
}

void TestDataSet::switchingOffsetScheme() {
    QFETCH(QByteArray, payload);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QVector<QVector<double>>, values);
    QFETCH(QVector<double>, offsets);
    QFETCH(double, stackHeight);
    DataSet set(3, 1.0);
    set.setOffsetCalculation(static_cast<DataSet::OffsetCalculation>(from), 0.0);
    feed(set, payload);

    COMPARE_EXACT(set.setOffsetCalculation(static_cast<DataSet::OffsetCalculation>(to), 0.0),
                  stackHeight);

    QCOMPARE(offsetsOf(set), offsets);
    STEP(verifyShiftedByOffsets(set, values));
}

void TestDataSet::nextCaptureUsesDecodingScheme() {
    DataSet set(3, 1.0);
    feed(set, analogDigitalAnalog());
    set.setOffsetCalculation(DataSet::DigitalOnly, 0.0);

    // The switch has just moved the third stream to 0.0; decoding places it at 4.0 again, and the
    // old offsets are replaced instead of added to.
    COMPARE_EXACT(feed(set, analogDigitalAnalog()), 8.0);

    QCOMPARE(offsetsOf(set), (QVector<double>{0.0, 4.0, 4.0}));
    STEP(verifyShiftedByOffsets(set, {{100, 200}, {0xA5, 0x3C}, {300, 400}}));
}

void TestDataSet::streamOffsets() {
    // The stream takes over the vector, which is why nothing here deletes it.
    DataStream analog(new QVector<double>{1.0, 2.0});
    analog.applyOffset(4.0);
    QCOMPARE(*analog.getDouble(), (QVector<double>{5.0, 6.0}));
    COMPARE_EXACT(analog.getDoubleValue(1), 2.0);
    // A second offset without a removal in between adds to the first.
    analog.applyOffset(4.0);
    QCOMPARE(*analog.getDouble(), (QVector<double>{9.0, 10.0}));
    // Removal takes off the latest offset alone, 10 - 4 = 6, since the stream remembers one value.
    // Whoever applies a new offset has to remove the old one first to get back to the measured
    // samples.
    analog.removeOffset();
    QCOMPARE(*analog.getDouble(), (QVector<double>{5.0, 6.0}));
    COMPARE_EXACT(analog.getOffset(), 0.0);

    DataStream digital(new QVector<unsigned char>{0x80, 0x01});
    digital.applyOffset(8.0);
    QCOMPARE(*digital.getBits(), (QVector<unsigned char>{0x80, 0x01}));
    COMPARE_EXACT(digital.getOffset(), 8.0);
    COMPARE_EXACT(digital.getDoubleValue(0), 128.0);
    digital.removeOffset();
    COMPARE_EXACT(digital.getOffset(), 0.0);
    QCOMPARE(*digital.getBits(), (QVector<unsigned char>{0x80, 0x01}));
}

void TestDataSet::streamConstruction() {
    DataStream analog(DataStream::Double, 3);
    QCOMPARE(analog.getType(), DataStream::Double);
    QCOMPARE(*analog.getDouble(), QVector<double>(3, 0.0));
    QVERIFY(!analog.getBits());
    analog.resize(5);
    QCOMPARE(analog.length(), 5);

    DataStream digital(DataStream::Bits, 2);
    QCOMPARE(digital.getType(), DataStream::Bits);
    QVERIFY(!digital.getDouble());
    QCOMPARE(digital.length(), 2);
    // A negative length is taken as 0, and reading index 0 of the empty stream gives NaN.
    digital.resize(-1);
    QCOMPARE(digital.length(), 0);
    COMPARE_EXACT(digital.getDoubleValue(0), NaN);
}

void TestDataSet::streamConvertsCodesWithOffset() {
    const QByteArray frames = analogFrames({{4095, 2048}, {1, 2}});
    const std::vector<unsigned char> data(frames.begin(), frames.end());
    DataConverter converter(0, 4096, 0.0f, 3.3f);
    DataStream analog(DataStream::Double, 0);
    analog.applyOffset(12.0);

    // The start is moved to the second channel while the length stays that of the whole block.
    // Interleaved, the codes are 4095, 1, 2048 and 2; eight bytes at a stride of four give two
    // samples, 1 and 2. The given offset 4.0 takes the place of the earlier 12.0.
    analog.convertCodes(&converter, data.data() + 2, static_cast<int>(data.size()), 4, 4.0);

    COMPARE_EXACT(analog.getOffset(), 4.0);
    QCOMPARE(*analog.getDouble(),
             (QVector<double>{double(0.00080566406f) + 4.0, double(0.0016113281f) + 4.0}));
    COMPARE_EXACT(analog.getDoubleValue(0), double(0.00080566406f));

    DataStream digital(new QVector<unsigned char>{0x55});
    digital.convertCodes(&converter, data.data(), static_cast<int>(data.size()), 4, 4.0);
    QCOMPARE(*digital.getBits(), QVector<unsigned char>{0x55});
    COMPARE_EXACT(digital.getOffset(), 0.0);
}

void TestDataSet::timesAndOffsetsInEveryForm_data() {
    QTest::addColumn<InstructionSet::Level>("form");
    for (InstructionSet::Level form : allInstructionSets())
        QTest::newRow(InstructionSet::name(form)) << form;
}

// Long enough for every loop to run its wide body and its remainder; each time and each shifted
// sample must be what the plain formula gives, to the last bit.
void TestDataSet::timesAndOffsetsInEveryForm() {
    QFETCH(InstructionSet::Level, form);
    RUN_IN_FORM(form);
    const int samples = 1001;
    QVector<int> ramp(samples);
    for (int i = 0; i < samples; ++i)
        ramp[i] = i;
    // Dividing by 3 is inexact, so multiplying by a rounded reciprocal instead could show in the
    // last bit.
    const double frequency = 3.0;
    DataSet set(1, frequency);
    // Crossed a quarter of the way from sample 499 to sample 500.
    set.setTrigger(0.5, 499.25);
    feed(set, capture(QByteArray(1, OneAnalog), analogFrames({ramp})));

    const QVector<double>& xAxis = *set.getXAxis();
    QCOMPARE(xAxis.size(), samples);
    for (int i = 0; i < samples; ++i)
        COMPARE_EXACT(xAxis.at(i), (i + 0.75) / frequency);

    QVector<double> values(samples);
    for (int i = 0; i < samples; ++i)
        values[i] = 0.001 * i;
    // The copy shares its buffer with values until the stream writes to it; then it detaches, and
    // values keeps the originals to compare with.
    DataStream stream(new QVector<double>(values));
    stream.applyOffset(4.1);
    for (int i = 0; i < samples; ++i)
        COMPARE_EXACT(stream.getDouble()->at(i), values.at(i) + 4.1);
    // Adding and subtracting 4.1 need not give back the original value, so the expectation goes
    // through the same two roundings.
    stream.removeOffset();
    for (int i = 0; i < samples; ++i)
        COMPARE_EXACT(stream.getDouble()->at(i), (values.at(i) + 4.1) - 4.1);
}

void TestDataSet::scriptAccess_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<double>("result");

    QTest::newRow("stream count") << "set.length()" << 3.0;
    QTest::newRow("first stream in volts") << "set.getData(0).getDoubleValue(1)" << double(1.65f);
    QTest::newRow("stacked stream without its offset")
        << "set.getData(1).getDoubleValue(0)" << double(3.2991943f);
    QTest::newRow("digital stream gives its byte") << "set.getData(2).getDoubleValue(1)" << 60.0;
    QTest::newRow("samples of a stream") << "set.getData(1).length()" << 2.0;
    QTest::newRow("bytes of a digital stream") << "set.getData(2).length()" << 2.0;
    // Out-of-range indices give NaN for a sample and null for a stream, so a script gets a value
    // to test rather than an error.
    QTest::newRow("sample behind the end") << "set.getData(0).getDoubleValue(2)" << NaN;
    QTest::newRow("negative sample index") << "set.getData(0).getDoubleValue(-1)" << NaN;
    QTest::newRow("byte behind the end") << "set.getData(2).getDoubleValue(2)" << NaN;
    QTest::newRow("stream behind the end") << "set.getData(3) === null ? 1 : 0" << 1.0;
    QTest::newRow("negative stream index") << "set.getData(-1) === null ? 1 : 0" << 1.0;
    QTest::newRow("x axis is an array") << "Array.isArray(set.getXAxis()) ? 1 : 0" << 1.0;
    QTest::newRow("x axis length") << "set.getXAxis().length" << 2.0;
    QTest::newRow("x axis in milliseconds") << "set.getXAxis()[1]" << 0.5;
}

void TestDataSet::scriptAccess() {
    QFETCH(QString, expression);
    QFETCH(double, result);
    DataConverter converter(0, 4096, 0.0f, 3.3f);
    DataSet set(3, 2.0);
    // Position 1.0 lies behind the last sample, so no correction is added and the second time is
    // exactly 1 / 2.0.
    set.setTrigger(1.0, 0.0);
    feed(set,
         capture(QByteArray() + TwoAnalog + OneDigital,
                 analogFrames({{0, 2048}, {4095, 0}}) + bytes({0xA5, 0x3C})),
         &converter);
    QJSEngine engine;
    engine.globalObject().setProperty("set", engine.newQObject(&set));

    const QJSValue value = engine.evaluate(expression);

    // An error has to be caught first: converted to a number it would be NaN and satisfy the rows
    // that expect NaN.
    QVERIFY2(!value.isError(), qPrintable(value.toString()));
    COMPARE_EXACT(value.toNumber(), result);
}

void TestDataSet::scriptSetsMaskAndTriggerChannel() {
    DataSet set(2, 1.0);
    QJSEngine engine;
    engine.globalObject().setProperty("set", engine.newQObject(&set));

    const QJSValue value = engine.evaluate("set.setChannelMask(5); set.setTriggerChannel(2);");

    QVERIFY2(!value.isError(), qPrintable(value.toString()));
    // With the constructor's mask 0b11, channel 2 would be off and the offset 0; 4.0 needs both
    // calls to have worked.
    feed(set, capture(QByteArray(1, TwoAnalog), analogFrames({{1, 2}, {3, 4}})));
    COMPARE_EXACT(set.getTriggerChannelOffset(), 4.0);
}

// A QJSEngine may take ownership of a parentless QObject returned from an invokable method and
// delete it with its wrapper. The streams belong to the set, so they have to outlive the scripts
// that looked at them.
void TestDataSet::scriptEngineNeverOwnsStreams() {
    DataSet set(2, 1.0);
    feed(set, capture(QByteArray(1, TwoAnalog), analogFrames({{1, 2}, {3, 4}})));
    const QPointer<DataStream> first = set.getData(0);
    const QPointer<DataStream> second = set.getData(1);
    {
        // The inner scope destroys the engine before the checks, which covers its teardown as well
        // as the explicit collection.
        QJSEngine engine;
        engine.globalObject().setProperty("set", engine.newQObject(&set));
        engine.evaluate("var a = set.getData(0); var b = set.getData(1); a = null; b = null;");
        engine.collectGarbage();
    }
    QVERIFY(first);
    QVERIFY(second);
    COMPARE_EXACT(set.getData(1)->getDoubleValue(1), 4.0);
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
