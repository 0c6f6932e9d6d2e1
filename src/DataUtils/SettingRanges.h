#ifndef SETTINGRANGES_H
#define SETTINGRANGES_H

#include "ProtocolCodes.h"

// What the instruments' value controls start at and accept, in one place: the windows build
// their controls from these, and a saved setup is held to the same ranges as a typed value.
struct SettingRange {
    float initial;
    float minimum;
    float maximum;
    float step;
};

namespace SettingRanges {

// A typed value may overshoot a range by this share of a step, so that a value shown with the
// field's decimals is always accepted back; beyond that it is held to the nearest end.
constexpr float EntryTolerance = 0.1f;

// The value a control takes for v typed into it; clamped tells whether v was held to an end.
// Values beyond single precision, and NaN, lie outside every range.
float entered(const SettingRange& range, double v, bool* clamped);

namespace Frequency {
// Typed frequencies are taken between these, in hertz; the coarse slider reaches HighestCoarse.
constexpr float LowestEntry = 1.0f;
constexpr float HighestEntry = 5000000.0f;
constexpr float HighestCoarse = 10000000.0f;
// A typed frequency within this of an end counts as that end.
constexpr float EntryTolerance = 0.1f;
// The frequency a frequency control takes for hz typed into it; clamped tells whether hz was
// held to an end of the typed range.
float typed(double hz, bool* clamped);
// The frequency a frequency control can be brought to for hz in any of its ways: typed, or the
// coarse slider's top, which lies beyond what can be typed.
float settable(double hz, bool* clamped);
} // namespace Frequency

namespace Scope {
constexpr float Volts = static_cast<float>(Encoding::Analog::NominalVolts);
constexpr SettingRange TriggerLevel{1.5f, 0.0f, Volts, 0.001f};
constexpr SettingRange TriggerPosition{15.0f, 0.0f, 100.0f, 0.1f};
constexpr SettingRange BufferSize{1024.0f, 10.0f, 16384.0f, 1.0f};
constexpr SettingRange Averaging{0.0f, 0.0f, 16.0f, 1.0f};
constexpr float InitialSampleRate = 1000.0f;
constexpr int ChannelCount = 4;
} // namespace Scope

namespace Spectrum {
// 8192 and 32768 are not offered.
constexpr int TransformLengths[] = {512, 1024, 2048, 4096, 16384, 65536};
constexpr SettingRange Averaging{1.0f, 1.0f, 16.0f, 1.0f};
} // namespace Spectrum

namespace Generator {
constexpr float InitialFrequency = 100.0f;
constexpr SettingRange Amplitude{100.0f, 0.0f, 100.0f, 0.1f};
constexpr SettingRange Offset{0.0f, 0.0f, 100.0f, 0.1f};
constexpr SettingRange Voltage{0.0f, 0.0f, Encoding::Generator::FixedVoltageSpan, 0.001f};
} // namespace Generator

namespace PWM {
constexpr float InitialFrequency = 100.0f;
constexpr SettingRange DutyCycle{50.0f, 0.0f, 100.0f, 0.1f};
} // namespace PWM

namespace Voltmeter {
constexpr SettingRange Samples{1.0f, 1.0f, 256.0f, 1.0f};
} // namespace Voltmeter

namespace DcAnalysis {
constexpr float Volts = static_cast<float>(Encoding::Analog::NominalVolts);
constexpr SettingRange Delay{20.0f, 1.0f, 1000.0f, 1.0f};
constexpr SettingRange Steps{100.0f, 2.0f, 1000.0f, 1.0f};
constexpr SettingRange StartVoltage{0.0f, 0.0f, Volts, 0.001f};
constexpr SettingRange StopVoltage{Volts, 0.0f, Volts, 0.001f};
} // namespace DcAnalysis

namespace FrequencyResponse {
constexpr float InitialStart = 10.0f;
constexpr float InitialStop = 100000.0f;
constexpr SettingRange PointsPerDecade{10.0f, 1.0f, 100.0f, 1.0f};
// 0 stands for the points per decade.
constexpr SettingRange TotalPoints{0.0f, 0.0f, 1000.0f, 1.0f};
constexpr SettingRange Amplitude{80.0f, 0.0f, 100.0f, 0.1f};
constexpr SettingRange Offset{10.0f, 0.0f, 100.0f, 0.1f};
constexpr SettingRange SettleMs{10.0f, 0.0f, 2000.0f, 1.0f};
} // namespace FrequencyResponse

} // namespace SettingRanges

#endif // SETTINGRANGES_H
