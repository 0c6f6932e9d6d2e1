#ifndef VOLTMETERREADING_H
#define VOLTMETERREADING_H

#include <QStringList>

#include <array>

class DataConverter;

// One reading of the voltmeter: the averages of its inputs and of the supply in volts, with the
// differences between neighbouring inputs, and the time the board spent accumulating them. A
// board with fewer inputs leaves the values that need the missing ones out.
class VoltmeterReading {
public:
    // In the order in which the voltmeter offers them as a source.
    enum Quantity {
        Voltage1,
        Voltage2,
        Voltage3,
        Reference,
        Voltage2MinusVoltage1,
        Voltage3MinusVoltage2,
        QuantityCount
    };

    // False, leaving the reading as it was, when the payload holds no complete reading: too
    // short for the count, one input and the reference, or accumulated over no samples.
    bool decode(const unsigned char* payload, int size, DataConverter& converter);

    // The quantities' columns in a reading log, in the order of the quantities: their names
    // with the unit, such as "V1_V".
    static QStringList logColumns();

    bool has(int quantity) const { return present[quantity]; }
    float value(int quantity) const { return values[quantity]; }
    float seconds() const { return duration; }

private:
    void set(int quantity, float volts);

    std::array<float, QuantityCount> values{};
    std::array<bool, QuantityCount> present{};
    float duration = 0.0f;
};

#endif // VOLTMETERREADING_H
