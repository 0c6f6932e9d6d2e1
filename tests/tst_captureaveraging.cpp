#include "CaptureAveraging.h"
#include "CapturePayload.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "DataStream.h"
#include "ExactCompare.h"
#include "Protocol.h"

#include <QtTest>

using CapturePayload::analogFrames;
using CapturePayload::bytes;
using CapturePayload::descriptor;

namespace {

enum BufferType { Analog = 0, Digital = 1 };

using Traces = QVector<QVector<int>>;

// Analog channels of four samples in one buffer, then optionally one digital channel of one
// byte per sample in a second buffer.
QByteArray capture(const Traces& analog, const QByteArray& digital = QByteArray()) {
    QByteArray payload;
    payload.append(char(digital.isEmpty() ? 1 : 2));
    payload.append(descriptor(analog.size(), 2, Analog));
    if (!digital.isEmpty()) {
        payload.append(descriptor(1, 1, Digital));
    }
    return payload + analogFrames(analog) + digital;
}

// The plotted values of every stream: volts with their display offsets, or bytes.
QVector<QVector<double>> plotted(DataSet& set) {
    QVector<QVector<double>> streams;
    for (int i = 0; i < set.length(); ++i) {
        DataStream* stream = set.getData(i);
        QVector<double> values;
        if (stream->getType() == DataStream::Double) {
            values = *stream->getDouble();
        } else {
            for (unsigned char byte : qAsConst(*stream->getBits())) {
                values.append(byte);
            }
        }
        streams.append(values);
    }
    return streams;
}

} // namespace

// Captures decoded by a real data set with codes read as volts one to one, then averaged.
class TestCaptureAveraging : public QObject {
    Q_OBJECT

private slots:
    void init();

    void blockMeans_data();
    void blockMeans();
    void offsetSwitchInTheMiddleOfABlock();
    void digitalStreamsMixedWithAnalogOnes();
    void xAxisFollowsTheAveragedTraces();
    void layoutChangeShowsCapturesUntilANewBlock_data();
    void layoutChangeShowsCapturesUntilANewBlock();
    void switchingOnForgetsTheOldMean();
    void newFullScaleStartsANewBlock();

private:
    void feed(const QByteArray& payload);

    DataConverter unitConverter{0, 4096, 0.0f, 4096.0f};
    std::unique_ptr<DataSet> set;
    CaptureAveraging averaging;
};

void TestCaptureAveraging::init() {
    set = std::make_unique<DataSet>(2, 1.0);
    averaging.setDepth(0);
}

void TestCaptureAveraging::feed(const QByteArray& payload) {
    auto transfer = CapturePayload::transfer(payload);
    set->dataInput(transfer.get(), &unitConverter);
    averaging.average(set.get(), unitConverter.getDestMax());
}

void TestCaptureAveraging::blockMeans_data() {
    QTest::addColumn<unsigned int>("depth");
    QTest::addColumn<QVector<int>>("levels");
    QTest::addColumn<QVector<double>>("shown");

    // Each capture is two channels at one level, the second 10 higher; shown is the first
    // channel's level after each capture.
    QTest::newRow("off") << 0u << QVector<int>{10, 20, 30} << QVector<double>{10, 20, 30};
    QTest::newRow("depth 1 passes every capture")
        << 1u << QVector<int>{10, 20, 30} << QVector<double>{10, 20, 30};
    QTest::newRow("depth 3: captures as they come, then block means")
        << 3u << QVector<int>{10, 20, 60, 100, 100, 100, 1}
        << QVector<double>{10, 20, 30, 30, 30, 100, 100};
}

void TestCaptureAveraging::blockMeans() {
    QFETCH(unsigned int, depth);
    QFETCH(QVector<int>, levels);
    QFETCH(QVector<double>, shown);
    averaging.setDepth(depth);
    for (int i = 0; i < levels.size(); ++i) {
        feed(capture({QVector<int>(4, levels[i]), QVector<int>(4, levels[i] + 10)}));
        const double offset = DataSet::OffsetSpacing;
        QCOMPARE(plotted(*set),
                 (QVector<QVector<double>>{QVector<double>(4, shown[i]),
                                           QVector<double>(4, shown[i] + 10 + offset)}));
    }
}

// Stacked and unstacked captures average as measured volts; the new scheme starts a new block,
// and the last mean is shown with the new offsets meanwhile.
void TestCaptureAveraging::offsetSwitchInTheMiddleOfABlock() {
    averaging.setDepth(2);
    const Traces low{{10, 10}, {20, 20}}, high{{30, 30}, {40, 40}}, top{{50, 50}, {60, 60}};
    feed(capture(low));
    feed(capture(high));
    QCOMPARE(plotted(*set), (QVector<QVector<double>>{{20, 20}, {34, 34}}));

    feed(capture(top));
    set->setOffsetCalculation(DataSet::DigitalOnly, 0.0);
    QCOMPARE(plotted(*set), (QVector<QVector<double>>{{20, 20}, {30, 30}}));
    feed(capture(low));
    QCOMPARE(plotted(*set), (QVector<QVector<double>>{{20, 20}, {30, 30}}));
    feed(capture(high));
    QCOMPARE(plotted(*set), (QVector<QVector<double>>{{20, 20}, {30, 30}}));
    feed(capture(top));
    QCOMPARE(plotted(*set), (QVector<QVector<double>>{{20, 20}, {30, 30}}));
    feed(capture(top));
    QCOMPARE(plotted(*set), (QVector<QVector<double>>{{50, 50}, {60, 60}}));

    set->setOffsetCalculation(DataSet::Stacked, 0.0);
    feed(capture(low));
    QCOMPARE(plotted(*set), (QVector<QVector<double>>{{50, 50}, {64, 64}}));
}

void TestCaptureAveraging::digitalStreamsMixedWithAnalogOnes() {
    averaging.setDepth(2);
    feed(capture({{10, 20}}, bytes({0x0F, 0xF0})));
    feed(capture({{30, 40}}, bytes({0x01, 0x02})));

    // Stacked: the analog stream at 0, the digital one at 4; the bytes are the last ones.
    QCOMPARE(plotted(*set), (QVector<QVector<double>>{{20, 30}, {0x01, 0x02}}));
    COMPARE_EXACT(set->getData(1)->getOffset(), DataSet::OffsetSpacing);
    QCOMPARE(set->getData(0)->getDoubleValue(1), 30.0);

    set->setOffsetCalculation(DataSet::DigitalOnly, 0.0);
    feed(capture({{50, 60}}, bytes({0x03, 0x04})));
    QCOMPARE(plotted(*set), (QVector<QVector<double>>{{20, 30}, {0x03, 0x04}}));
    feed(capture({{70, 80}}, bytes({0x05, 0x06})));
    // Decoded again: the analog stream sits on the digital one below it, as it does unaveraged.
    const double analogOffset = set->getData(0)->getOffset();
    QCOMPARE(plotted(*set),
             (QVector<QVector<double>>{{60 + analogOffset, 70 + analogOffset}, {0x05, 0x06}}));
}

// Each capture has its own sub-sample trigger correction; the averaged traces lie on the mean of
// their x axes, and keep it until the next block is complete.
void TestCaptureAveraging::xAxisFollowsTheAveragedTraces() {
    averaging.setDepth(2);
    set->setSamplingFrequency(2.0);
    // Samples 1 and 2 surround the trigger at half the capture; level 2 is crossed a half and a
    // quarter of the way from sample 1 to 2.
    set->setTrigger(0.5, 2.0);
    const QVector<int> half{0, 0, 4, 4}, quarter{0, 0, 8, 8};
    feed(capture({half}));
    QCOMPARE(*set->getXAxis(), (QVector<double>{0.25, 0.75, 1.25, 1.75}));
    feed(capture({quarter}));
    const QVector<double> averagedTimes{0.3125, 0.8125, 1.3125, 1.8125};
    QCOMPARE(*set->getXAxis(), averagedTimes);
    QCOMPARE(plotted(*set), (QVector<QVector<double>>{{0, 0, 6, 6}}));

    // A capture of the next block: the shown traces and their times are still the mean's.
    feed(capture({half}));
    QCOMPARE(*set->getXAxis(), averagedTimes);
    QCOMPARE(plotted(*set), (QVector<QVector<double>>{{0, 0, 6, 6}}));
}

void TestCaptureAveraging::layoutChangeShowsCapturesUntilANewBlock_data() {
    QTest::addColumn<QByteArray>("changed");
    QTest::addColumn<double>("frequency");

    QTest::newRow("two channels of two samples instead of one of four")
        << capture({{50, 50}, {70, 70}}) << 1.0;
    QTest::newRow("eight samples") << capture({QVector<int>(8, 50)}) << 1.0;
    QTest::newRow("a digital channel added")
        << capture({{50, 50, 50, 50}}, bytes({1, 2, 3, 4})) << 1.0;
    QTest::newRow("another sample rate") << capture({{50, 50, 50, 50}}) << 2.0;
}

void TestCaptureAveraging::layoutChangeShowsCapturesUntilANewBlock() {
    QFETCH(QByteArray, changed);
    QFETCH(double, frequency);
    averaging.setDepth(2);
    feed(capture({{10, 10, 10, 10}}));
    feed(capture({{20, 20, 20, 20}}));
    QCOMPARE(set->getData(0)->getDoubleValue(0), 15.0);

    set->setSamplingFrequency(frequency);
    feed(changed);
    QCOMPARE(set->getData(0)->getDoubleValue(0), 50.0);
    QVector<double> times(set->getXAxis()->size());
    for (int i = 0; i < times.size(); ++i) {
        times[i] = i / frequency;
    }
    QCOMPARE(*set->getXAxis(), times);

    auto again = CapturePayload::transfer(changed);
    set->dataInput(again.get(), &unitConverter);
    (*set->getData(0)->getDouble())[0] += 20.0;
    averaging.average(set.get(), unitConverter.getDestMax());
    QCOMPARE(set->getData(0)->getDoubleValue(0), 60.0);
}

void TestCaptureAveraging::switchingOnForgetsTheOldMean() {
    averaging.setDepth(2);
    feed(capture({{10, 10}}));
    feed(capture({{20, 20}}));
    QCOMPARE(set->getData(0)->getDoubleValue(0), 15.0);

    averaging.setDepth(0);
    feed(capture({{90, 90}}));
    QCOMPARE(set->getData(0)->getDoubleValue(0), 90.0);
    averaging.setDepth(2);
    feed(capture({{30, 30}}));
    QCOMPARE(set->getData(0)->getDoubleValue(0), 30.0);
    feed(capture({{50, 50}}));
    QCOMPARE(set->getData(0)->getDoubleValue(0), 40.0);
}

// Captures pending under one supply voltage are other volts than those that come after it: the
// block starts again and the capture is shown as it came.
void TestCaptureAveraging::newFullScaleStartsANewBlock() {
    averaging.setDepth(2);
    feed(capture({{10, 10, 10, 10}}));
    feed(capture({{20, 20, 20, 20}}));
    feed(capture({{100, 100, 100, 100}}));

    unitConverter.setDestMax(2048.0);
    feed(capture({{40, 40, 40, 40}}));
    QCOMPARE(set->getData(0)->getDoubleValue(0), 20.0);
    feed(capture({{80, 80, 80, 80}}));
    QCOMPARE(set->getData(0)->getDoubleValue(0), 30.0);
}

QTEST_GUILESS_MAIN(TestCaptureAveraging)
#include "tst_captureaveraging.moc"
