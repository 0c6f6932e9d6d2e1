/*
 * Reads little-endian 32-bit words out of payloads and derives frequency, duty and resolution from
 * them on demand; decode() checks the size before it writes a field.
 */
#include "TimerReadings.h"

#include "ProtocolCodes.h"

#include <QtEndian>

namespace {

std::uint32_t wordAt(const unsigned char* payload, int offset) {
    return qFromLittleEndian<quint32>(payload + offset);
}

} // namespace

bool PWMInputReading::decode(const unsigned char* payload, int size) {
    if (payload == nullptr || size < Payload::PWMInput::Size)
        return false;
    clock = wordAt(payload, Payload::PWMInput::ClockOffset);
    period = wordAt(payload, Payload::PWMInput::PeriodOffset);
    width = wordAt(payload, Payload::PWMInput::WidthOffset);
    return true;
}

double PWMInputReading::frequency() const {
    // Needs a period other than 0, which hasSignal() tells.
    return double(clock) / period;
}

double PWMInputReading::dutyPercent() const {
    // Starting with 100.0 keeps the division out of integers, which would drop the fraction.
    return 100.0 * width / period;
}

// One tick more of period, counted past 32 bits so that the longest period has a neighbour.
double PWMInputReading::resolution() const {
    // With clock 72000000 and period 72000 this is 1000 Hz less 999.986 Hz, about 0.014 Hz.
    return frequency() - double(clock) / (quint64(period) + 1);
}

bool PulseCounterReading::decode(const unsigned char* payload, int size) {
    if (payload == nullptr || size < Payload::PulseCounter::Size)
        return false;
    hertz = wordAt(payload, Payload::PulseCounter::FrequencyOffset);
    return true;
}
