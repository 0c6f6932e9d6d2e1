#include "CapturePayload.h"
#include "CaptureTable.h"
#include "CsvWriter.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "Protocol.h"

#include <QBuffer>
#include <QLocale>
#include <QtTest>

using CapturePayload::analogFrames;
using CapturePayload::bytes;
using CapturePayload::descriptor;

namespace {

enum BufferType { Analog = 0, Digital = 1 };

QByteArray capture(const QByteArray& descriptors, const QByteArray& data) {
    return static_cast<char>(descriptors.size()) + descriptors + data;
}

QByteArray tableOf(DataSet& set) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CsvWriter csv(&buffer);
    CaptureTable::write(&set, csv);
    return bytes;
}

// The set as the oscilloscope feeds it: trigger and rate first, then the capture.
void feed(DataSet& set, const QByteArray& payload, double position, double level,
          double kilohertz) {
    DataConverter converter(0, 4096, 0.0f, 3.3f);
    set.setTrigger(position, level);
    set.setSamplingFrequency(kilohertz);
    set.dataInput(CapturePayload::transfer(payload).get(), &converter);
}

} // namespace

class TestCaptureTable : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void twoAnalogChannels();
    void settingsChangedAfterTheCaptureLeaveItsTable();
    void analogAndDigital();
    void wideDigitalSamplesPairedWithTheTimeAxis();
    void streamsNotMatchingTheSelectionNumberedInOrder();
    void beforeAnyCapture();
};

void TestCaptureTable::cleanup() {
    QLocale::setDefault(QLocale::c());
}

// Channels 1 and 3, triggered on 3 halfway between its samples 1 and 2: the time axis carries the
// sub-sample correction, the third channel's stacking offset is left out, and the user's locale
// changes nothing.
void TestCaptureTable::twoAnalogChannels() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    DataSet set(4, 1.0);
    set.setChannelMask(0b0101);
    set.setTriggerChannel(2);
    feed(set,
         capture(QByteArray(1, descriptor(2, 2, Analog)),
                 analogFrames({{100, 200, 300, 400}, {0, 1024, 3072, 4096}})),
         0.5, 1.5, 1.0);

    QCOMPARE(tableOf(set),
             QByteArray("# sample rate 1000 Hz; trigger level 1.500 V; trigger channel CH3; "
                        "trigger position 50.0 %\r\n"
                        "time_ms,CH1_V,CH3_V\r\n"
                        "0.591,0.080566,0.000000\r\n"
                        "1.591,0.161133,0.825000\r\n"
                        "2.591,0.241699,2.475000\r\n"
                        "3.591,0.322266,3.300000\r\n"));
}

// The controls move on while the capture is shown: the next capture will be taken with the new
// settings, this one keeps its own, channels and all.
void TestCaptureTable::settingsChangedAfterTheCaptureLeaveItsTable() {
    DataSet set(4, 1.0);
    set.setChannelMask(0b0101);
    set.setTriggerChannel(2);
    feed(set,
         capture(QByteArray(1, descriptor(2, 2, Analog)), analogFrames({{100, 200}, {0, 4096}})),
         0.5, 1.5, 1.0);
    const QByteArray before = tableOf(set);

    set.setChannelMask(0b0011);
    set.setTriggerChannel(1);
    set.setTrigger(0.9, 2.5);
    set.setSamplingFrequency(10.0);

    QCOMPARE(tableOf(set), before);
    QVERIFY2(before.contains("trigger channel CH3;") && before.contains("time_ms,CH1_V,CH3_V"),
             before.constData());
}

// An analog buffer and a digital one; at 2 kHz the times resolve a thousandth of a sample.
void TestCaptureTable::analogAndDigital() {
    DataSet set(2, 1.0);
    feed(set,
         capture(QByteArray() + descriptor(1, 2, Analog) + descriptor(1, 1, Digital),
                 analogFrames({{1024, 3072, 0}}) + bytes({0x00, 0x81, 0xFF})),
         0.15, 1.5, 2.0);

    QCOMPARE(tableOf(set),
             QByteArray("# sample rate 2000 Hz; trigger level 1.500 V; trigger channel CH1; "
                        "trigger position 15.0 %\r\n"
                        "time_ms,CH1_V,CH2_bits\r\n"
                        "0.2955,0.825000,0\r\n"
                        "0.7955,2.475000,129\r\n"
                        "1.2955,0.000000,255\r\n"));
}

// Two bytes a sample give twice as many bytes as times; they pair up index by index, as the
// plot draws them, and the rest is left out.
void TestCaptureTable::wideDigitalSamplesPairedWithTheTimeAxis() {
    DataSet set(2, 1.0);
    feed(set,
         capture(QByteArray() + descriptor(1, 2, Analog) + descriptor(1, 2, Digital),
                 analogFrames({{2048, 2048}}) + bytes({1, 2, 3, 4})),
         0.0, 1.5, 1.0);

    QCOMPARE(tableOf(set), QByteArray("# sample rate 1000 Hz; trigger level 1.500 V; trigger "
                                      "channel CH1; trigger position 0.0 %\r\n"
                                      "time_ms,CH1_V,CH2_bits\r\n"
                                      "0.000,1.650000,1\r\n"
                                      "1.000,1.650000,2\r\n"));
}

// The selection says one channel, the capture brings two (a new selection still on its way to
// the board): the columns are numbered as the streams come.
void TestCaptureTable::streamsNotMatchingTheSelectionNumberedInOrder() {
    DataSet set(1, 1.0);
    set.setChannelMask(0b1000);
    feed(set, capture(QByteArray(1, descriptor(2, 2, Analog)), analogFrames({{2048}, {4096}})), 0.0,
         1.5, 1000.0);

    const QList<QByteArray> lines = tableOf(set).split('\n');
    QCOMPARE(lines.value(1), QByteArray("time_ms,CH1_V,CH2_V\r"));
    QCOMPARE(lines.value(2), QByteArray("0.000000,1.650000,3.300000\r"));
}

void TestCaptureTable::beforeAnyCapture() {
    DataSet set(2, 1.0);
    QCOMPARE(tableOf(set), QByteArray("# sample rate 1000 Hz; trigger level 0.000 V; trigger "
                                      "channel CH1; trigger position 0.0 %\r\n"
                                      "time_ms\r\n"));
}

QTEST_GUILESS_MAIN(TestCaptureTable)
#include "tst_capturetable.moc"
