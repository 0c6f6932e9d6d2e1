#ifndef COMMANDENCODING_H
#define COMMANDENCODING_H

#include "ProtocolCodes.h"

#include <cstdint>

class DataConverter;

// The values that the instrument windows' settings travel as in a command's value field. Each
// function turns what a control shows into exactly the number the board expects; the windows
// only read their controls and send.
namespace Encoding {

// Counts and tenths are rounded half up in single precision, as the board expects. Values
// below zero, and NaN, have no count and go out as 0.
std::uint32_t roundHalfUp(float value);

namespace Generator {
// The phase increment of a frequency: the product with 2^32 is exact in single precision, the
// rest is rounded in double. Frequencies whose increment does not fit 32 bits get the largest
// one, the generator's top frequency, rather than wrapping round to a low one; inRange then
// tells the caller.
std::uint32_t phaseIncrement(float hertz, bool* inRange);
// The frequency that the generator really makes of an increment, which measurements at the
// generator's frequency need rather than the one asked for.
double outputFrequency(std::uint32_t increment);
// A percentage (amplitude, offset) in 65535ths of full scale, fraction cut off. Typed values a
// little outside 0 … 100 % are held at the ends instead of wrapping round in 16 bits.
std::uint32_t settingCode(float percent);
// Volts in 65536ths of the span; the top code stands for everything from the span up, and a
// voltage a little below 0 V for 0 V.
std::uint32_t fixedVoltageCode(float volts);
} // namespace Generator

namespace PWM {
// Tenths of a percent, rounded half up, in the 16 bits of the field.
std::uint32_t dutyTenths(float percent);
} // namespace PWM

namespace Scope {
// The trigger level as the converter code of that voltage, in the 16 bits of the field.
std::uint32_t triggerLevel(DataConverter& converter, float volts);
// The trigger position in tenths of a percent of the capture.
std::uint32_t triggerPositionTenths(float percent);
std::uint32_t bufferSize(float samples);
// Bit 0 for the rising edge, bit 1 for the falling edge.
std::uint32_t triggerEdges(bool rising, bool falling);
std::uint32_t triggerChannel(int channel);
} // namespace Scope

namespace Voltmeter {
// The number of conversions a reading averages.
std::uint32_t sampleCount(float samples);
} // namespace Voltmeter

} // namespace Encoding

#endif // COMMANDENCODING_H
