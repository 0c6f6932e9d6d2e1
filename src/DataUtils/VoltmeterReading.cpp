#include "VoltmeterReading.h"

#include "DataConverter.h"
#include "ProtocolCodes.h"

#include <QtGlobal>

namespace {

using Payload::Voltmeter::CountBytes;
using Payload::Voltmeter::WordBytes;

// Channel 1 and the reference are the least a reading carries.
constexpr int MinimumWords = 2;
constexpr int WordsWithVoltage2 = 3;
constexpr int WordsWithVoltage3 = 4;
// The board accumulates one sample every 10 ms.
constexpr float SampleSeconds = 0.01f;
constexpr float MillivoltsToVolts = 0.001f;

quint32 unsignedAt(const unsigned char* bytes, int width) {
    quint32 value = 0;
    for (int i = 0; i < width; ++i) {
        value |= quint32(bytes[i]) << (8 * i);
    }
    return value;
}

// The sums are signed 32-bit, little-endian.
qint32 word(const unsigned char* payload, int index) {
    return qint32(unsignedAt(payload + CountBytes + index * WordBytes, WordBytes));
}

constexpr const char* LogColumns[VoltmeterReading::QuantityCount] = {
    "V1_V", "V2_V", "V3_V", "Vdda_V", "V2-V1_V", "V3-V2_V"};

} // namespace

QStringList VoltmeterReading::logColumns() {
    QStringList columns;
    for (const char* column : LogColumns) {
        columns.append(QString::fromLatin1(column));
    }
    return columns;
}

bool VoltmeterReading::decode(const unsigned char* payload, int size, DataConverter& converter) {
    if (size < CountBytes + MinimumWords * WordBytes) {
        return false;
    }
    const quint32 count = unsignedAt(payload, CountBytes);
    if (count == 0) {
        return false;
    }
    const int words = (size - CountBytes) / WordBytes;
    const float samples = float(count);

    present.fill(false);
    // The sum is converted first and then divided: converting an average code would round it.
    set(Voltage1, converter.fromDevice(word(payload, 0)) / samples);
    if (words >= WordsWithVoltage2) {
        set(Voltage2, converter.fromDevice(word(payload, 1)) / samples);
        set(Voltage2MinusVoltage1, values[Voltage2] - values[Voltage1]);
    }
    if (words >= WordsWithVoltage3) {
        set(Voltage3, converter.fromDevice(word(payload, 2)) / samples);
        set(Voltage3MinusVoltage2, values[Voltage3] - values[Voltage2]);
    }
    // The reference is always the last word, however many inputs come before it.
    set(Reference, float(word(payload, words - 1)) * MillivoltsToVolts / samples);
    duration = samples * SampleSeconds;
    return true;
}

void VoltmeterReading::set(int quantity, float volts) {
    values[quantity] = volts;
    present[quantity] = true;
}
