/*
 * Checks how raw little-endian payloads become timer readings. The rows build their bytes with
 * words, and the tests pass them to decode through bytesOf and compare the values read back. A
 * payload that is too short must be refused and leave the earlier reading as it was, so those
 * tests decode a good payload first.
 */
#include "ProtocolCodes.h"
#include "TimerReadings.h"

#include <QtEndian>
#include <QtTest>

#include <cstdint>
#include <initializer_list>

// The PWM input's and the pulse counter's payloads decoded without any window.
class TestTimerReadings : public QObject {
    Q_OBJECT

private slots:
    void pwmInput_data();
    void pwmInput();
    void pwmInputShortPayloadKeepsReading_data();
    void pwmInputShortPayloadKeepsReading();
    void pulseCounter_data();
    void pulseCounter();
};

namespace {

// Joins 32-bit words, lowest byte first whatever the host's byte order. The length is given to
// append because words contain zero bytes, as 100 does: 64 00 00 00 in hex.
QByteArray words(std::initializer_list<quint32> values) {
    QByteArray bytes;
    for (quint32 value : values) {
        char word[4];
        qToLittleEndian(value, word);
        bytes.append(word, 4);
    }
    return bytes;
}

// The pointer is borrowed: the payload has to outlive it and stay unchanged while it is in use.
const unsigned char* bytesOf(const QByteArray& payload) {
    return reinterpret_cast<const unsigned char*>(payload.constData());
}

} // namespace

void TestTimerReadings::pwmInput_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("signal");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("duty");
    QTest::addColumn<double>("resolution");

    // The words are clock, period and high time in clock ticks: 72000000 / 720000 = 100 Hz, and
    // 180000 / 720000 = 25 %. The resolution is the change in frequency if the period were one
    // tick longer.
    QTest::newRow("100 Hz, 25 %") << words({72000000, 720000, 180000}) << true << 100.0 << 25.0
                                  << 100.0 - 72000000.0 / 720001;
    QTest::newRow("uneven period")
        << words({72000000, 7, 3}) << true << 72000000.0 / 7 << 300.0 / 7 << 72e6 / 7 - 72e6 / 8;
    // One tick more is 2^32, which wraps to 0 in 32 bits, so the sum has to be formed in a wider
    // type.
    QTest::newRow("longest period has a neighbour")
        << words({72000000, 0xFFFFFFFFu, 0}) << true << 72e6 / 4294967295.0 << 0.0
        << 72e6 / 4294967295.0 - 72e6 / 4294967296.0;
    QTest::newRow("a longer payload is read from its start")
        << words({1000, 10, 5, 0xDEADBEEF}) << true << 100.0 << 50.0 << 100.0 - 1000.0 / 11;
    QTest::newRow("no period: no signal") << words({72000000, 0, 0}) << false << 0.0 << 0.0 << 0.0;
}

void TestTimerReadings::pwmInput() {
    QFETCH(QByteArray, payload);
    QFETCH(bool, signal);
    PWMInputReading reading;
    QVERIFY(reading.decode(bytesOf(payload), payload.size()));
    QCOMPARE(reading.hasSignal(), signal);
    // Without a signal the other columns are fillers and are not compared.
    if (!signal)
        return;
    QFETCH(double, frequency);
    QFETCH(double, duty);
    QFETCH(double, resolution);
    QCOMPARE(reading.frequency(), frequency);
    QCOMPARE(reading.dutyPercent(), duty);
    QCOMPARE(reading.resolution(), resolution);
}

void TestTimerReadings::pwmInputShortPayloadKeepsReading_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty") << QByteArray();
    // Decoded by mistake, clock 1 and period 2 would show as 0.5 Hz instead of the 100 Hz kept
    // from before.
    QTest::newRow("one byte short") << words({1, 2, 3}).left(Payload::PWMInput::Size - 1);
    QTest::newRow("two words") << words({1, 2});
}

void TestTimerReadings::pwmInputShortPayloadKeepsReading() {
    QFETCH(QByteArray, payload);
    PWMInputReading reading;
    const QByteArray good = words({1000, 10, 5});
    QVERIFY(reading.decode(bytesOf(good), good.size()));
    QVERIFY(!reading.decode(bytesOf(payload), payload.size()));
    QCOMPARE(reading.frequency(), 100.0);
    QCOMPARE(reading.dutyPercent(), 50.0);
}

void TestTimerReadings::pulseCounter_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("frequency");
    QTest::newRow("100 Hz") << words({100}) << true << 100.0;
    QTest::newRow("0 Hz") << words({0}) << true << 0.0;
    // Read as a signed word, this would be −1 Hz.
    QTest::newRow("largest word, unsigned") << words({0xFFFFFFFFu}) << true << 4294967295.0;
    QTest::newRow("longer payload") << words({50, 7}) << true << 50.0;
    // The three bytes left already hold the 9, so the length alone has to cause the refusal.
    QTest::newRow("too short keeps the last") << words({9}).left(3) << false << 1234.0;
    QTest::newRow("empty keeps the last") << QByteArray() << false << 1234.0;
}

void TestTimerReadings::pulseCounter() {
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    QFETCH(double, frequency);
    PulseCounterReading reading;
    const QByteArray before = words({1234});
    // No accepted row holds 1234, so a decode that reports success without storing anything is
    // noticed.
    QVERIFY(reading.decode(bytesOf(before), before.size()));
    QCOMPARE(reading.decode(bytesOf(payload), payload.size()), accepted);
    QCOMPARE(reading.frequency(), frequency);
}

QTEST_APPLESS_MAIN(TestTimerReadings)
#include "tst_timerreadings.moc"
