/*
 * Stateless arithmetic that turns setting values into command integers. Counts and tenths go
 * through roundHalfUp, while the generator's codes are held at the ends of their ranges. Fields of
 * 16 bits are cut with a mask, which keeps the low bits of a larger value instead of clamping it.
 */
#include "CommandEncoding.h"

#include "DataConverter.h"

#include <algorithm>
#include <cmath>

namespace Encoding {

namespace {

constexpr float PercentToFraction = 0.01f;
constexpr float PercentToTenths = 10.0f;
constexpr std::uint32_t RisingEdgeBit = 1u << 0;
constexpr std::uint32_t FallingEdgeBit = 1u << 1;

} // namespace

std::uint32_t roundHalfUp(float value) {
    const float rounded = std::floor(value + 0.5f);
    // The comparison fails for NaN as well as for negatives, so neither reaches the cast, which is
    // undefined for them; 2.5 gives 3.
    return rounded > 0.0f ? static_cast<std::uint32_t>(rounded) : 0u;
}

namespace Generator {

namespace {
constexpr double IncrementLimit = double(LargestIncrement) + 1.0;
}

std::uint32_t phaseIncrement(float hertz, bool* inRange) {
    const double steps = std::floor(double(hertz * AccumulatorSteps) / AccumulatorHertz + 0.5);
    *inRange = steps < IncrementLimit;
    // NaN also fails the comparison above, so it takes this branch.
    if (!*inRange)
        return LargestIncrement;
    return steps > 0.0 ? std::uint32_t(steps) : 0u;
}

double outputFrequency(std::uint32_t increment) {
    return increment * AccumulatorHertz / double(AccumulatorSteps);
}

std::uint32_t settingCode(float percent) {
    const float code = percent * PercentToFraction * SettingFullScale;
    // Written as a negation to catch NaN, which std::min would hand on to the cast.
    if (!(code > 0.0f))
        return 0;
    return std::uint32_t(std::min(code, SettingFullScale));
}

std::uint32_t fixedVoltageCode(float volts) {
    // Half the span gives 0.5 * 256 * 256 = 32768.
    const float code = volts / FixedVoltageSpan * 256.0f * 256.0f;
    if (code >= FixedVoltageSteps)
        return LargestFixedVoltageCode;
    if (!(code > 0.0f))
        return 0;
    return std::uint32_t(std::floor(code));
}

} // namespace Generator

namespace PWM {

std::uint32_t dutyTenths(float percent) {
    return roundHalfUp(percent * DutyTenthsPerPercent) & Frame::Low16Bits;
}

} // namespace PWM

namespace Scope {

std::uint32_t triggerLevel(DataConverter& converter, float volts) {
    return converter.toDevice(volts) & Frame::Low16Bits;
}

std::uint32_t triggerPositionTenths(float percent) {
    return roundHalfUp(percent * PercentToTenths) & Frame::Low16Bits;
}

std::uint32_t bufferSize(float samples) {
    return roundHalfUp(samples);
}

std::uint32_t triggerEdges(bool rising, bool falling) {
    // Both edges together give 3, neither gives 0.
    return (rising ? RisingEdgeBit : 0u) | (falling ? FallingEdgeBit : 0u);
}

std::uint32_t triggerChannel(int channel) {
    return static_cast<std::uint32_t>(channel) & Frame::Low16Bits;
}

} // namespace Scope

namespace Voltmeter {

std::uint32_t sampleCount(float samples) {
    return roundHalfUp(samples) & Frame::Low16Bits;
}

} // namespace Voltmeter

} // namespace Encoding
