/*
 * Checks the arithmetic of DataConverter: volts to device codes and back, whole byte blocks at
 * once, sampling rates packed into a code, and values split into a unit prefix and a scaled
 * number. Most tests come in pairs: the function ending in _data fills a table, and its partner
 * runs once per row and fetches the columns by name. Single conversions are pinned to literal
 * results. The exhaustive block tests take the single conversion as their reference, so an error
 * common to both shows only in the literal rows. No converter is shared between tests.
 */
#include "CapturePayload.h"
#include "DataConverter.h"
#include "ExactCompare.h"
#include "InstructionSetForm.h"
#include "Protocol.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Infinity = std::numeric_limits<double>::infinity();

// The range every converter of the viewer starts with.
DataConverter startUpConverter() {
    // Codes 0 to 4096 span 0 to 3.3 V, so one code is 3.3 / 4096, about 0.806 mV. The literal
    // results in the tables below depend on these four numbers.
    return DataConverter(0, 4096, 0.0f, 3.3f);
}

} // namespace

class TestDataConverter : public QObject {
    Q_OBJECT

private slots:
    void voltsToCode_data();
    void voltsToCode();
    void codeToVolts_data();
    void codeToVolts();
    void supplyVoltageChangesFullScale();
    void impossibleSupplyKeepsFullScale_data();
    void impossibleSupplyKeepsFullScale();
    void blockConversion_data();
    void blockConversion();
    void blockMatchesSingleConversionForEveryCode_data();
    void blockMatchesSingleConversionForEveryCode();
    void threeChannelBlockOfEveryLength_data();
    void threeChannelBlockOfEveryLength();
    void blockConversionReusesCallersVector();
    void blockConversionWithoutVectorMakesOne();
    void wholeTransferReadsSignedCodes_data();
    void wholeTransferReadsSignedCodes();
    void frequencyCode_data();
    void frequencyCode();
    void unitPrefix_data();
    void unitPrefix();
};

void TestDataConverter::voltsToCode_data() {
    QTest::addColumn<float>("volts");
    QTest::addColumn<unsigned int>("code");

    // The result is cut off, not rounded: 1.5 / 3.3 * 4096 = 1861.8 gives 1861, and 1 mV is 1.24
    // codes and gives 1.
    QTest::newRow("1.5 V") << 1.5f << 1861u;
    QTest::newRow("1.0 V") << 1.0f << 1241u;
    QTest::newRow("1 mV") << 0.001f << 1u;
    // 4096 needs a thirteenth bit, and 6.6 V gives 8192, so a caller that has room for 12 bits
    // only must limit the result itself.
    QTest::newRow("full scale is one above the largest 12-bit code") << 3.3f << 4096u;
    QTest::newRow("zero") << 0.0f << 0u;
    QTest::newRow("above full scale is not clamped") << 6.6f << 8192u;
    // The code is unsigned, so the -620 that -0.5 V works out to has no representation. C++ leaves
    // the conversion of such a float, or of NaN, to an unsigned integer undefined, which is why
    // both need a fixed result.
    QTest::newRow("below the range gives the lowest code") << -0.5f << 0u;
    QTest::newRow("NaN gives the lowest code") << std::numeric_limits<float>::quiet_NaN() << 0u;
}

void TestDataConverter::voltsToCode() {
    QFETCH(float, volts);
    QFETCH(unsigned int, code);
    DataConverter converter = startUpConverter();
    QCOMPARE(converter.toDevice(volts), code);
}

void TestDataConverter::codeToVolts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<float>("volts");

    QTest::newRow("largest 12-bit code") << 4095 << 3.2991943f;
    QTest::newRow("half scale") << 2048 << 1.65f;
    QTest::newRow("one code") << 1 << 0.00080566406f;
    QTest::newRow("full scale") << 4096 << 3.3f;
    QTest::newRow("zero") << 0 << 0.0f;
    // Codes are not clamped to the device minimum in this direction: the line runs on through
    // zero, and -2048 mirrors +2048.
    QTest::newRow("negative code") << -2048 << -1.65f;
}

void TestDataConverter::codeToVolts() {
    QFETCH(int, code);
    QFETCH(float, volts);
    DataConverter converter = startUpConverter();
    COMPARE_EXACT(converter.fromDevice(code), volts);
}

void TestDataConverter::supplyVoltageChangesFullScale() {
    DataConverter converter = startUpConverter();
    // Both directions must follow the new maximum. At 3.0 V, code 2048 of 4096 is 1.5 V and 1.5 V
    // is code 2048 again; a factor updated for one direction only would fail here.
    converter.setDestMax(3.0);
    COMPARE_EXACT(converter.getDestMax(), 3.0f);
    COMPARE_EXACT(converter.fromDevice(4096), 3.0f);
    COMPARE_EXACT(converter.fromDevice(2048), 1.5f);
    QCOMPARE(converter.toDevice(1.5f), 2048u);

    // The slot narrows the reported voltage to single precision.
    converter.setDestMax(3.3);
    COMPARE_EXACT(converter.getDestMax(), 3.3f);
    COMPARE_EXACT(converter.fromDevice(4095), 3.2991943f);
}

void TestDataConverter::impossibleSupplyKeepsFullScale_data() {
    QTest::addColumn<double>("supply");
    QTest::newRow("0 mV") << 0.0;
    QTest::newRow("negative") << -1.0;
    QTest::newRow("nan") << std::nan("");
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    // 1e300 is finite as a double but far above the largest float, about 3.4e38, so a finiteness
    // check made before the narrowing would let it through.
    QTest::newRow("beyond single precision") << 1e300;
}

// The trigger level is sent as a code of the full scale: a zero scale made every level the
// highest code.
void TestDataConverter::impossibleSupplyKeepsFullScale() {
    QFETCH(double, supply);
    DataConverter converter = startUpConverter();
    converter.setDestMax(supply);
    COMPARE_EXACT(converter.getDestMax(), 3.3f);
    // Half of the kept 3.3 V gives 2048, which shows that the conversion, and not just the getter,
    // still uses the old full scale.
    QCOMPARE(converter.toDevice(1.65f), 2048u);
}

void TestDataConverter::blockConversion_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("stride");
    QTest::addColumn<QVector<double>>("volts");

    using CapturePayload::bytes;
    // A frame is stride bytes long and its code is the first two, low byte first: FF 0F is 0x0FFF
    // = 4095, and 00 08 is 0x0800 = 2048. The 0x11 and 0x22 bytes must not reach the result.
    QTest::newRow("first two bytes of every stride")
        << bytes({0xFF, 0x0F, 0x11, 0x11, 0x00, 0x08, 0x22, 0x22}) << 4
        << QVector<double>{3.2991943f, 1.65f};
    // The top bit is no sign here: 00 80 is 32768, and 32768 * 3.3 / 4096 = 26.4 V. The overload
    // for a whole transfer reads signed codes instead.
    QTest::newRow("little-endian unsigned codes") << bytes({0xFF, 0x0F, 0x00, 0x10, 0x00, 0x80})
                                                  << 2 << QVector<double>{3.2991943f, 3.3f, 26.4f};
    // Seven bytes at stride 4 hold one whole frame. The second frame has both bytes of its code
    // but lacks its last byte, and is dropped all the same.
    QTest::newRow("trailing partial frame dropped")
        << bytes({0x00, 0x08, 0x11, 0x11, 0x00, 0x08, 0x22}) << 4 << QVector<double>{1.65f};
    QTest::newRow("trailing odd byte dropped")
        << bytes({0x00, 0x08, 0x01}) << 2 << QVector<double>{1.65f};
    // Three bytes at stride 1 would count as three codes, but the third would need a byte behind
    // the block. Two overlapping codes remain: 00 08 = 2048 and 08 00 = 8, which is 0.0064453 V.
    QTest::newRow("stride 1 stops before the last byte")
        << bytes({0x00, 0x08, 0x00}) << 1 << QVector<double>{1.65f, 0.0064453124f};
    QTest::newRow("single byte holds no code") << bytes({0x00}) << 2 << QVector<double>{};
    QTest::newRow("empty block") << QByteArray() << 2 << QVector<double>{};
    QTest::newRow("stride 0") << bytes({0x00, 0x08}) << 0 << QVector<double>{};
    QTest::newRow("negative stride") << bytes({0x00, 0x08}) << -2 << QVector<double>{};
}

void TestDataConverter::blockConversion() {
    QFETCH(QByteArray, block);
    QFETCH(int, stride);
    QFETCH(QVector<double>, volts);
    // An exactly sized heap block, so that a read past its end is caught by the sanitizer.
    const std::vector<unsigned char> data(block.begin(), block.end());
    DataConverter converter = startUpConverter();
    QVector<double> out;

    converter.fromDevice16BitStream(&out, data.data(), static_cast<int>(data.size()), stride);

    // The sizes come first because a failed QCOMPARE returns from the function, so the loop cannot
    // index past a result that is too short.
    QCOMPARE(out.size(), volts.size());
    for (int i = 0; i < volts.size(); ++i) {
        COMPARE_EXACT(out.at(i), volts.at(i));
    }
}

void TestDataConverter::blockMatchesSingleConversionForEveryCode_data() {
    QTest::addColumn<int>("stride");
    QTest::addColumn<int>("deviceMin");
    QTest::addColumn<int>("deviceMax");
    QTest::addColumn<float>("destMin");
    QTest::addColumn<float>("destMax");
    QTest::addColumn<InstructionSet::Level>("form");

    // Five strides times three ranges make 15 rows for each instruction set. Stride 3 puts every
    // other code at an odd offset.
    for (InstructionSet::Level form : allInstructionSets()) {
        const char* name = InstructionSet::name(form);
        for (int stride : {2, 3, 4, 6, 8}) {
            QTest::addRow("%s, start-up range, stride %d", name, stride)
                << stride << 0 << 4096 << 0.0f << 3.3f << form;
            // From -100 to 4095 there are 4195 codes for 3.7 V, so neither the zero point nor the
            // scale is a convenient number. A shortcut that holds only for 4096 codes counted from
            // 0 shows up here.
            QTest::addRow("%s, uneven range, stride %d", name, stride)
                << stride << -100 << 4095 << -1.5f << 2.2f << form;
            QTest::addRow("%s, two-sided range, stride %d", name, stride)
                << stride << -2048 << 2048 << -3.3f << 3.3f << form;
        }
    }
}

// Every 16-bit code, each at the start of its frame between filler bytes: the block conversion
// must give the very float of the single conversion (plus the offset, when one is given),
// whatever loop it runs and whichever instruction set that loop is built for.
void TestDataConverter::blockMatchesSingleConversionForEveryCode() {
    QFETCH(int, stride);
    QFETCH(int, deviceMin);
    QFETCH(int, deviceMax);
    QFETCH(float, destMin);
    QFETCH(float, destMax);
    QFETCH(InstructionSet::Level, form);
    RUN_IN_FORM(form);
    // All 16-bit patterns are covered, including those above deviceMax, which are extrapolated and
    // not clamped. At stride 8 they take 524288 bytes, well within the int that passes the size.
    const int codes = 65536;
    std::vector<unsigned char> data(static_cast<size_t>(codes) * stride, 0xEE);
    for (int code = 0; code < codes; ++code) {
        data[static_cast<size_t>(code) * stride] = static_cast<unsigned char>(code & 0xFF);
        data[static_cast<size_t>(code) * stride + 1] = static_cast<unsigned char>(code >> 8);
    }
    DataConverter converter(deviceMin, deviceMax, destMin, destMax);
    QVector<double> out;

    converter.fromDevice16BitStream(&out, data.data(), static_cast<int>(data.size()), stride);

    QVector<double> shifted;
    converter.fromDevice16BitStream(&shifted, data.data(), static_cast<int>(data.size()), stride,
                                    8.0);

    QCOMPARE(out.size(), codes);
    QCOMPARE(shifted.size(), codes);
    for (int code = 0; code < codes; ++code) {
        COMPARE_EXACT(out.at(code), converter.fromDevice(code));
        // The offset is added in double precision, after the conversion to float. A sum in single
        // precision would lose digits, since floats near 8 lie about 9.5e-7 apart.
        COMPARE_EXACT(shifted.at(code), double(converter.fromDevice(code)) + 8.0);
    }
}

void TestDataConverter::threeChannelBlockOfEveryLength_data() {
    QTest::addColumn<InstructionSet::Level>("form");
    QTest::addColumn<int>("deviceMax");
    for (InstructionSet::Level form : allInstructionSets()) {
        QTest::addRow("%s, start-up range", InstructionSet::name(form)) << form << 4096;
        QTest::addRow("%s, uneven range", InstructionSet::name(form)) << form << 4095;
    }
}

// Three-channel blocks of every length across several vector widths and blocks of the loop, whole
// frames or not, each ending exactly where its data ends: every frame's code is converted, none
// is taken from the wrong frame, nothing behind the block is read.
void TestDataConverter::threeChannelBlockOfEveryLength() {
    QFETCH(InstructionSet::Level, form);
    QFETCH(int, deviceMax);
    RUN_IN_FORM(form);
    const int stride = 6;
    const int longestFrames = 1100;
    DataConverter converter(-100, deviceMax, -1.5f, 2.2f);
    QVector<double> out;
    // The same output vector serves all lengths, so each call has to set its size anew, from 0
    // codes up to 1100.
    for (int length = 0; length <= longestFrames * stride; ++length) {
        std::vector<unsigned char> data(static_cast<size_t>(length), 0xEE);
        // A last frame that is cut short still gets its code if both bytes fit. Length 8 has one
        // at bytes 6 and 7, yet 8 / 6 = 1 code is expected, so a converter that counts codes
        // instead of whole frames returns one too many.
        for (int at = 0; at + 1 < length; at += stride) {
            // Frame 0 gets 13, frame 1 gets 47527 and frame 2 gets 95041 & 0xFFFF = 29505. The
            // sequence repeats only after 32768 frames, so within 1100 a code from the wrong frame
            // cannot match by chance.
            const int code = (at * 7919 + 13) & 0xFFFF;
            data[static_cast<size_t>(at)] = static_cast<unsigned char>(code & 0xFF);
            data[static_cast<size_t>(at) + 1] = static_cast<unsigned char>(code >> 8);
        }
        converter.fromDevice16BitStream(&out, data.data(), length, stride);
        const int codes = length / stride;
        QCOMPARE(out.size(), codes);
        for (int i = 0; i < codes; ++i) {
            // This repeats the formula that filled the block, with at = i * stride; the two must
            // change together.
            const int code = (i * stride * 7919 + 13) & 0xFFFF;
            if (out.at(i) != double(converter.fromDevice(code))) {
                // Seventeen significant digits tell any two different doubles apart, so the
                // message shows even a difference in the last bit.
                QFAIL(qPrintable(QString("length %1, code %2: %3 instead of %4")
                                     .arg(length)
                                     .arg(i)
                                     .arg(out.at(i), 0, 'g', 17)
                                     .arg(double(converter.fromDevice(code)), 0, 'g', 17)));
            }
        }
    }
}

void TestDataConverter::blockConversionReusesCallersVector() {
    DataConverter converter = startUpConverter();
    const std::vector<unsigned char> data{0x00, 0x08, 0xFF, 0x0F, 0x01, 0x00};
    // The vector starts larger than the three codes need, so the call has to shrink it without
    // moving its storage. constData() does not detach, which makes the two pointers comparable.
    QVector<double> out(100, -1.0);
    const double* storage = out.constData();

    QVector<double>* result = converter.fromDevice16BitStream(&out, data.data(), 6, 2);

    // The result is the caller's own vector, not a new object to delete.
    QCOMPARE(result, &out);
    QCOMPARE(out.constData(), storage);
    QCOMPARE(out.size(), 3);
    COMPARE_EXACT(out.at(2), 0.00080566406f);
}

void TestDataConverter::blockConversionWithoutVectorMakesOne() {
    DataConverter converter = startUpConverter();
    const std::vector<unsigned char> data{0x00, 0x08};
    // Without a vector the converter allocates one and the caller owns it. The unique_ptr frees it
    // even when a check below returns early.
    std::unique_ptr<QVector<double>> result(
        converter.fromDevice16BitStream(nullptr, data.data(), 2, 2));
    QVERIFY(result);
    QCOMPARE(result->size(), 1);
    COMPARE_EXACT(result->at(0), 1.65f);
}

void TestDataConverter::wholeTransferReadsSignedCodes_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QVector<double>>("volts");

    using CapturePayload::bytes;
    QTest::newRow("positive codes")
        << bytes({0x00, 0x08, 0xFF, 0x0F}) << QVector<double>{1.65f, 3.2991943f};
    // FF FF is -1 and 00 F8 is 0xF800, or -2048 as a signed 16-bit number.
    QTest::newRow("negative codes")
        << bytes({0xFF, 0xFF, 0x00, 0xF8}) << QVector<double>{-0.00080566406f, -1.65f};
    QTest::newRow("odd byte ignored") << bytes({0x00, 0x08, 0x7F}) << QVector<double>{1.65f};
    QTest::newRow("empty payload") << QByteArray() << QVector<double>{};
}

void TestDataConverter::wholeTransferReadsSignedCodes() {
    QFETCH(QByteArray, payload);
    QFETCH(QVector<double>, volts);
    DataConverter converter = startUpConverter();
    auto transfer = CapturePayload::transfer(payload);

    // This overload also returns a vector that the caller must delete. An empty payload still has
    // to give one, of size 0, because it is dereferenced without a check.
    std::unique_ptr<QVector<double>> result(converter.fromDevice16BitStream(transfer.get()));

    QCOMPARE(result->size(), volts.size());
    for (int i = 0; i < volts.size(); ++i) {
        COMPARE_EXACT(result->at(i), volts.at(i));
    }
}

void TestDataConverter::frequencyCode_data() {
    QTest::addColumn<float>("hertz");
    QTest::addColumn<int>("code");

    // The two top bits hold the unit: none for Hz, 0x4000 for kHz, 0x8000 for MHz. The bits below
    // hold the whole number of units, at most 9999 = 0x270F, which fits in 14 bits. So 12500 Hz
    // becomes 12 kHz, or 0x400C.
    QTest::newRow("zero") << 0.0f << 0x0000;
    QTest::newRow("1 kHz in hertz") << 1000.0f << 0x03E8;
    QTest::newRow("fraction of a hertz dropped") << 9999.9f << 9999;
    QTest::newRow("kHz band starts at 10 kHz") << 10000.0f << 0x400A;
    QTest::newRow("fraction of a kHz dropped") << 12500.0f << 0x400C;
    QTest::newRow("1 MHz in kHz") << 1000000.0f << 0x43E8;
    QTest::newRow("top of the kHz band") << 9999999.0f << (0x4000 | 9999);
    QTest::newRow("MHz band starts at 10 MHz") << 10000000.0f << 0x800A;
    QTest::newRow("25 MHz") << 25000000.0f << 0x8019;
    QTest::newRow("top of the MHz band") << 999000000.0f << (0x8000 | 999);
    // A rate that cannot be expressed gives 0, the same code as a rate of zero, so the code alone
    // does not tell them apart.
    QTest::newRow("1 GHz has no code") << 1e9f << 0;
    QTest::newRow("infinity has no code") << std::numeric_limits<float>::infinity() << 0;
    QTest::newRow("negative rate has no code") << -5.0f << 0;
    QTest::newRow("NaN has no code") << std::numeric_limits<float>::quiet_NaN() << 0;
}

void TestDataConverter::frequencyCode() {
    QFETCH(float, hertz);
    QFETCH(int, code);
    QCOMPARE(static_cast<int>(DataConverter::convertSampleRate(hertz)), code);
}

void TestDataConverter::unitPrefix_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<double>("scaled");

    // A bound belongs to the larger prefix: 1e6 is 1 M, while 999999.5 stays 999.9995 k and is not
    // rounded up to it.
    QTest::newRow("giga bound") << 1e9 << "G" << 1.0;
    QTest::newRow("giga") << 2.5e9 << "G" << 2.5;
    QTest::newRow("mega bound") << 1e6 << "M" << 1.0;
    QTest::newRow("just below mega") << 999999.5 << "k" << 999.9995;
    QTest::newRow("kilo bound") << 1000.0 << "k" << 1.0;
    QTest::newRow("just below kilo") << 999.5 << "" << 999.5;
    QTest::newRow("one") << 1.0 << "" << 1.0;
    QTest::newRow("just below one") << 0.5 << "m" << 500.0;
    QTest::newRow("milli bound") << 0.001 << "m" << 1.0;
    QTest::newRow("micro") << 2.5e-6 << "u" << 2.5;
    QTest::newRow("micro bound") << 1e-6 << "u" << 1.0;
    // The prefix follows the magnitude and the sign stays with the number.
    QTest::newRow("negative kilo") << -2500.0 << "k" << -2.5;
    QTest::newRow("negative milli") << -0.002 << "m" << -2.0;
    QTest::newRow("zero") << 0.0 << "" << 0.0;
    // Micro is the smallest prefix, so 1e-7 comes back as it is, not as 0.1 u.
    QTest::newRow("below micro kept unscaled") << 1e-7 << "" << 1e-7;
    QTest::newRow("negative below micro") << -3e-9 << "" << -3e-9;
    QTest::newRow("NaN") << NaN << "" << NaN;
    QTest::newRow("infinity") << Infinity << "G" << Infinity;
}

void TestDataConverter::unitPrefix() {
    QFETCH(double, value);
    QFETCH(QString, prefix);
    QFETCH(double, scaled);
    // No row expects this value, so a call that leaves the result unwritten fails.
    double result = 12345.0;

    const char* actualPrefix = DataConverter::getUnitPrefix(value, &result);

    // A null pointer would turn into a null QString, which equals the empty string, and the rows
    // without a prefix would pass wrongly.
    QVERIFY(actualPrefix);
    QCOMPARE(QString::fromLatin1(actualPrefix), prefix);
    // NaN is unequal even to itself, so it needs a check of its own.
    if (std::isnan(scaled)) {
        QVERIFY(std::isnan(result));
    } else {
        // QCOMPARE allows doubles a small relative difference, which absorbs the rounding of the
        // scaling.
        QCOMPARE(result, scaled);
    }
}

QTEST_GUILESS_MAIN(TestDataConverter)
#include "tst_dataconverter.moc"
