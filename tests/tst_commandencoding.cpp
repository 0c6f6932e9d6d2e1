/*
 * Pins down the integers that the Encoding functions make from settings in hertz, percent and
 * volts. Each function has a table of inputs with the codes expected, and its test passes each row
 * through the function and compares. The tables matter most at the edges: halves, values just
 * outside the range, NaN and numbers too large for the field. The functions differ in whether they
 * round or cut off, and whether they cap or wrap, so a rule taken from one table does not hold for
 * the next.
 */
#include "CommandEncoding.h"
#include "DataConverter.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// The numbers each setting travels as, without any window: the board reads exactly these.
class TestCommandEncoding : public QObject {
    Q_OBJECT

private slots:
    void roundHalfUp_data();
    void roundHalfUp();
    void phaseIncrement_data();
    void phaseIncrement();
    void outputFrequency_data();
    void outputFrequency();
    void settingCode_data();
    void settingCode();
    void fixedVoltageCode_data();
    void fixedVoltageCode();
    void dutyTenths_data();
    void dutyTenths();
    void triggerLevel_data();
    void triggerLevel();
    void triggerPositionTenths_data();
    void triggerPositionTenths();
    void triggerEdges_data();
    void triggerEdges();
    void sixteenBitFields_data();
    void sixteenBitFields();
};

namespace {
// NaN is neither below nor above a limit, so a plain range check lets it through, and converting
// it to an integer is undefined in C++. That is why it has rows of its own, which expect 0.
const float NaN = std::numeric_limits<float>::quiet_NaN();
}

void TestCommandEncoding::roundHalfUp_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<quint32>("code");
    QTest::newRow("whole") << 1024.0f << 1024u;
    // Halves go up and not to the nearest even number, which would turn 4.5 into 4.
    QTest::newRow("half goes up") << 4.5f << 5u;
    QTest::newRow("just below half") << 4.49f << 4u;
    QTest::newRow("4.95") << 4.95f << 5u;
    QTest::newRow("zero") << 0.0f << 0u;
    QTest::newRow("small negative rounds to zero") << -0.3f << 0u;
    // The result is unsigned, so a negative value has to become 0 before the conversion and must
    // not turn into a huge count.
    QTest::newRow("negative has no count") << -7.0f << 0u;
    QTest::newRow("NaN has no count") << NaN << 0u;
}

void TestCommandEncoding::roundHalfUp() {
    QFETCH(float, value);
    QFETCH(quint32, code);
    QCOMPARE(Encoding::roundHalfUp(value), code);
    // The buffer size follows the same rounding, so it shares this table.
    QCOMPARE(Encoding::Scope::bufferSize(value), code);
}

void TestCommandEncoding::phaseIncrement_data() {
    QTest::addColumn<float>("hertz");
    QTest::addColumn<quint32>("increment");
    QTest::addColumn<bool>("inRange");
    // The increment is hertz * 2^32 / 1000000, rounded: 100 Hz gives 429496.73 and so 429497.
    QTest::newRow("100 Hz") << 100.0f << 429497u << true;
    QTest::newRow("1 Hz") << 1.0f << 4295u << true;
    QTest::newRow("1 kHz") << 1000.0f << 4294967u << true;
    QTest::newRow("500 kHz") << 500000.0f << 2147483648u << true;
    QTest::newRow("0 Hz") << 0.0f << 0u << true;
    // A negative frequency becomes 0 and still counts as in range; only the upper end reports
    // false.
    QTest::newRow("negative") << -5.0f << 0u << true;
    QTest::newRow("highest whole hertz") << 999999.0f << 4294963001u << true;
    // 1 MHz would need 2^32, one more than 32 bits can hold. Wrapped, it would be 0 and stop the
    // output; the function gives the largest increment and reports the value as out of range.
    QTest::newRow("1 MHz wraps no more") << 1e6f << 0xFFFFFFFFu << false;
    QTest::newRow("10 MHz") << 1e7f << 0xFFFFFFFFu << false;
}

void TestCommandEncoding::phaseIncrement() {
    QFETCH(float, hertz);
    QFETCH(quint32, increment);
    QFETCH(bool, inRange);
    // Starts as the opposite of what is expected, so the comparison fails if the function leaves
    // the flag untouched.
    bool reportedInRange = !inRange;
    QCOMPARE(Encoding::Generator::phaseIncrement(hertz, &reportedInRange), increment);
    QCOMPARE(reportedInRange, inRange);
}

void TestCommandEncoding::outputFrequency_data() {
    QTest::addColumn<float>("hertz");
    QTest::addColumn<double>("output");
    // The way back from the increment: 429497 * 1000000 / 2^32 is 100.000063 Hz, the frequency
    // really made for 100 Hz.
    QTest::newRow("100 Hz") << 100.0f << 100.00006295740604;
    QTest::newRow("1 Hz") << 1.0f << 1.00000761449337;
    QTest::newRow("500 kHz is a power of two") << 500000.0f << 500000.0;
    QTest::newRow("0 Hz") << 0.0f << 0.0;
    // Comes from the capped increment 0xFFFFFFFF, one step of about 0.00023 Hz below 1 MHz.
    QTest::newRow("out of range: the top frequency") << 2e6f << 999999.9997671694;
}

// Within half a step of the accumulator (0.000116 Hz) of what was asked, where that is in range.
void TestCommandEncoding::outputFrequency() {
    QFETCH(float, hertz);
    QFETCH(double, output);
    bool inRange = false;
    const double made =
        Encoding::Generator::outputFrequency(Encoding::Generator::phaseIncrement(hertz, &inRange));
    // The tolerance is relative, but not smaller than 1e-9, so the row with 0 Hz still has some
    // room.
    QVERIFY(std::fabs(made - output) <= 1e-9 * std::max(1.0, output));
    if (inRange)
        QVERIFY(std::fabs(made - double(hertz)) <= 0.5e6 / 4294967296.0);
}

void TestCommandEncoding::settingCode_data() {
    QTest::addColumn<float>("percent");
    QTest::addColumn<quint32>("code");
    // The scale is 65535 for 100 % and the fraction is dropped: 50 % is 32767.5 and gives 32767,
    // 0.1 % is 65.535 and gives 65.
    QTest::newRow("full scale") << 100.0f << 65535u;
    QTest::newRow("half, fraction cut off") << 50.0f << 32767u;
    QTest::newRow("a tenth") << 0.1f << 65u;
    QTest::newRow("zero") << 0.0f << 0u;
    // Values slightly outside the range are held at its ends, so 100.01 % does not wrap round to a
    // small code.
    QTest::newRow("typed above the range") << 100.01f << 65535u;
    QTest::newRow("typed below the range") << -0.01f << 0u;
    QTest::newRow("NaN") << NaN << 0u;
}

void TestCommandEncoding::settingCode() {
    QFETCH(float, percent);
    QFETCH(quint32, code);
    QCOMPARE(Encoding::Generator::settingCode(percent), code);
}

void TestCommandEncoding::fixedVoltageCode_data() {
    QTest::addColumn<float>("volts");
    QTest::addColumn<quint32>("code");
    // Here 3.3 V corresponds to 65536 steps, cut off and capped at 65535. 1.65 V is exactly 32768,
    // and 1 mV is 19.86 steps and gives 19, where rounding would give 20.
    QTest::newRow("1.65 V") << 1.65f << 32768u;
    QTest::newRow("1.0 V") << 1.0f << 19859u;
    QTest::newRow("1 mV") << 0.001f << 19u;
    QTest::newRow("3.3 V, the top") << 3.3f << 65535u;
    QTest::newRow("above the span") << 3.31f << 65535u;
    QTest::newRow("0 V") << 0.0f << 0u;
    // Has to end at 0; taken as an unsigned number, a negative value could become a large code.
    QTest::newRow("just below 0 V") << -0.00005f << 0u;
    QTest::newRow("NaN") << NaN << 0u;
}

void TestCommandEncoding::fixedVoltageCode() {
    QFETCH(float, volts);
    QFETCH(quint32, code);
    QCOMPARE(Encoding::Generator::fixedVoltageCode(volts), code);
}

void TestCommandEncoding::dutyTenths_data() {
    QTest::addColumn<float>("percent");
    QTest::addColumn<quint32>("tenths");
    QTest::newRow("50 %") << 50.0f << 500u;
    QTest::newRow("33.3 %") << 33.3f << 333u;
    // 33.35 % is 333.5 tenths, and the half goes up to 334.
    QTest::newRow("33.35 % rounds half up") << 33.35f << 334u;
    QTest::newRow("100 %") << 100.0f << 1000u;
    QTest::newRow("0 %") << 0.0f << 0u;
    QTest::newRow("below 0 %") << -1.0f << 0u;
}

void TestCommandEncoding::dutyTenths() {
    QFETCH(float, percent);
    QFETCH(quint32, tenths);
    QCOMPARE(Encoding::PWM::dutyTenths(percent), tenths);
}

// The converter's range follows the board's supply, so the same level has another code on a
// board with another supply.
void TestCommandEncoding::triggerLevel_data() {
    QTest::addColumn<float>("volts");
    QTest::addColumn<double>("supply");
    QTest::addColumn<quint32>("code");
    // The code is volts * 4096 / supply with the fraction cut off: 1.5 V at 3.3 V is 1861.8 and
    // gives 1861.
    QTest::newRow("1.5 V") << 1.5f << 3.3 << 1861u;
    QTest::newRow("3.3 V, full scale") << 3.3f << 3.3 << 4096u;
    QTest::newRow("1 mV") << 0.001f << 3.3 << 1u;
    QTest::newRow("0 V") << 0.0f << 3.3 << 0u;
    QTest::newRow("below 0 V") << -0.5f << 3.3 << 0u;
    QTest::newRow("NaN") << NaN << 3.3 << 0u;
    QTest::newRow("1.5 V on a 3.0 V supply") << 1.5f << 3.0 << 2048u;
    // A level above the supply is not capped at 4096: 3.3 * 4096 / 3.0 is 4505.6 and gives 4505.
    QTest::newRow("3.3 V above a 3.0 V supply") << 3.3f << 3.0 << 4505u;
    // 100 V comes to 124121, which does not fit; the low 16 bits leave 124121 - 65536 = 58585.
    QTest::newRow("far above: 16 bits kept") << 100.0f << 3.3 << (124121u & 0xFFFFu);
}

void TestCommandEncoding::triggerLevel() {
    QFETCH(float, volts);
    QFETCH(double, supply);
    QFETCH(quint32, code);
    DataConverter converter(0, 4096, 0.0f, 3.3f);
    // The converter is built for 3.3 V, and its upper end is then moved to the row's supply, so
    // the 3.0 V rows test that the new range is used.
    converter.setDestMax(supply);
    QCOMPARE(Encoding::Scope::triggerLevel(converter, volts), code);
}

void TestCommandEncoding::triggerPositionTenths_data() {
    QTest::addColumn<float>("percent");
    QTest::addColumn<quint32>("tenths");
    QTest::newRow("15 %") << 15.0f << 150u;
    // 12.34 % is 123.4 tenths and goes down to 123, while 12.35 % in the next row is 123.5 and
    // goes up to 124.
    QTest::newRow("12.34 % to the nearest tenth") << 12.34f << 123u;
    QTest::newRow("12.35 % rounds half up") << 12.35f << 124u;
    QTest::newRow("100 %") << 100.0f << 1000u;
    QTest::newRow("0 %") << 0.0f << 0u;
}

void TestCommandEncoding::triggerPositionTenths() {
    QFETCH(float, percent);
    QFETCH(quint32, tenths);
    QCOMPARE(Encoding::Scope::triggerPositionTenths(percent), tenths);
}

void TestCommandEncoding::triggerEdges_data() {
    QTest::addColumn<bool>("rising");
    QTest::addColumn<bool>("falling");
    QTest::addColumn<quint32>("edges");
    // Rising is bit 0 and falling is bit 1, so both together give 1 + 2 = 3.
    QTest::newRow("none") << false << false << 0u;
    QTest::newRow("rising") << true << false << 1u;
    QTest::newRow("falling") << false << true << 2u;
    QTest::newRow("both") << true << true << 3u;
}

void TestCommandEncoding::triggerEdges() {
    QFETCH(bool, rising);
    QFETCH(bool, falling);
    QFETCH(quint32, edges);
    QCOMPARE(Encoding::Scope::triggerEdges(rising, falling), edges);
}

// Values that travel in the low 16 bits of the field keep only those bits.
void TestCommandEncoding::sixteenBitFields_data() {
    QTest::addColumn<quint32>("sampleCount");
    QTest::addColumn<quint32>("channel");
    QTest::addColumn<float>("samplesShown");
    QTest::addColumn<int>("channelShown");
    QTest::newRow("small") << 100u << 2u << 100.0f << 2;
    QTest::newRow("largest 16-bit") << 65535u << 65535u << 65535.0f << 65535;
    // 65536 is the first number to need a 17th bit, so nothing of it is left in the low 16.
    QTest::newRow("past 16 bits") << 0u << 0u << 65536.0f << 65536;
    // 65536.6 rounds to 65537, and its low 16 bits are 1; dropping the fraction instead would give
    // 0.
    QTest::newRow("rounded, then cut") << 1u << 1u << 65536.6f << 65537;
}

void TestCommandEncoding::sixteenBitFields() {
    QFETCH(quint32, sampleCount);
    QFETCH(quint32, channel);
    QFETCH(float, samplesShown);
    QFETCH(int, channelShown);
    QCOMPARE(Encoding::Voltmeter::sampleCount(samplesShown), sampleCount);
    QCOMPARE(Encoding::Scope::triggerChannel(channelShown), channel);
}

// Runs without an application object, as these calculations need no event loop.
QTEST_APPLESS_MAIN(TestCommandEncoding)
#include "tst_commandencoding.moc"
