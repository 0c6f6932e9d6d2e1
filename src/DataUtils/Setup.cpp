/*
 * Holds the one table of what a setup may contain: each setting's path, its kind, and the range or
 * names that its kind needs. The table is built at the first call of settings() and stays
 * unchanged afterwards; find() searches it by path. Whoever reads or writes a setup goes by these
 * entries, so a new setting starts with a line here.
 */
#include "Setup.h"

namespace {

using SetupSchema::Kind;
using SetupSchema::Setting;
namespace Ranges = SettingRanges;

// Only numbers carry a range; the other kinds leave it empty.
constexpr SettingRange NoRange{0.0f, 0.0f, 0.0f, 0.0f};

// The dots in a path separate nested groups, and the last part is the key. No path may be the
// beginning of another up to a dot: "oscilloscope.trigger" as a setting of its own would hide the
// group of that name, since a reader that looks for a setting first would never enter the group.
std::vector<Setting> buildSettings() {
    namespace W = SetupSchema::Window;
    // The full list of names that the "windows" entry accepts; a window's name missing here would
    // be left out as unknown when a setup is read.
    const QStringList windows{W::Oscilloscope,  W::Generator,        W::PwmOutput,
                              W::PwmInput,      W::Voltmeter,        W::PulseCounter,
                              W::ScopeRecorder, W::Spectrum,         W::VoltmeterRecorder,
                              W::DcAnalysis,    W::FrequencyResponse};
    // The kind decides which other fields count. A Number needs a real range: with NoRange its
    // step and both ends are 0, so 5 would be held to 0. A Name or Names entry needs its list, as
    // an empty one matches nothing. Frequencies carry no range because their limits are the same
    // for each of them.
    return {
        {"windows", Kind::Names, NoRange, windows},
        {"oscilloscope.channels", Kind::Channels, NoRange, {}},
        {"oscilloscope.trigger.level", Kind::Number, Ranges::Scope::TriggerLevel, {}},
        {"oscilloscope.trigger.risingEdge", Kind::Flag, NoRange, {}},
        {"oscilloscope.trigger.fallingEdge", Kind::Flag, NoRange, {}},
        {"oscilloscope.trigger.auto", Kind::Flag, NoRange, {}},
        {"oscilloscope.trigger.single", Kind::Flag, NoRange, {}},
        {"oscilloscope.trigger.channel", Kind::Channel, NoRange, {}},
        {"oscilloscope.trigger.position", Kind::Number, Ranges::Scope::TriggerPosition, {}},
        {"oscilloscope.sampleRate", Kind::Frequency, NoRange, {}},
        {"oscilloscope.bufferSize", Kind::Number, Ranges::Scope::BufferSize, {}},
        {"oscilloscope.averaging", Kind::Number, Ranges::Scope::Averaging, {}},
        {"oscilloscope.offsetChannels", Kind::Flag, NoRange, {}},
        {"oscilloscope.measuredChannel", Kind::ChannelChoice, NoRange, {}},
        {"oscilloscope.recordedChannel", Kind::ChannelChoice, NoRange, {}},
        {"spectrum.channel", Kind::ChannelChoice, NoRange, {}},
        {"spectrum.transformLength", Kind::TransformLength, NoRange, {}},
        {"spectrum.hammingWindow", Kind::Flag, NoRange, {}},
        {"spectrum.logarithmicScale", Kind::Flag, NoRange, {}},
        {"spectrum.averaging", Kind::Number, Ranges::Spectrum::Averaging, {}},
        {"spectrum.unit", Kind::Name, NoRange, {"magnitude", "vrms", "dbv"}},
        {"generator.shape", Kind::Name, NoRange, {"sine", "triangle", "square", "noise", "saw"}},
        {"generator.frequency", Kind::Frequency, NoRange, {}},
        {"generator.amplitude", Kind::Number, Ranges::Generator::Amplitude, {}},
        {"generator.offset", Kind::Number, Ranges::Generator::Offset, {}},
        {"generator.voltage", Kind::Number, Ranges::Generator::Voltage, {}},
        {"generator.fixedVoltage", Kind::Flag, NoRange, {}},
        {"pwmOutput.frequency", Kind::Frequency, NoRange, {}},
        {"pwmOutput.dutyCycle", Kind::Number, Ranges::PWM::DutyCycle, {}},
        {"voltmeter.samples", Kind::Number, Ranges::Voltmeter::Samples, {}},
        {"voltmeter.source",
         Kind::Name,
         NoRange,
         {"voltage1", "voltage2", "voltage3", "reference", "v2-v1", "v3-v2"}},
        {"dcAnalysis.delay", Kind::Number, Ranges::DcAnalysis::Delay, {}},
        {"dcAnalysis.steps", Kind::Number, Ranges::DcAnalysis::Steps, {}},
        {"dcAnalysis.startVoltage", Kind::Number, Ranges::DcAnalysis::StartVoltage, {}},
        {"dcAnalysis.stopVoltage", Kind::Number, Ranges::DcAnalysis::StopVoltage, {}},
        {"frequencyResponse.start", Kind::Frequency, NoRange, {}},
        {"frequencyResponse.stop", Kind::Frequency, NoRange, {}},
        {"frequencyResponse.pointsPerDecade",
         Kind::Number,
         Ranges::FrequencyResponse::PointsPerDecade,
         {}},
        {"frequencyResponse.totalPoints", Kind::Number, Ranges::FrequencyResponse::TotalPoints, {}},
        {"frequencyResponse.amplitude", Kind::Number, Ranges::FrequencyResponse::Amplitude, {}},
        {"frequencyResponse.offset", Kind::Number, Ranges::FrequencyResponse::Offset, {}},
        {"frequencyResponse.settleTime", Kind::Number, Ranges::FrequencyResponse::SettleMs, {}},
        {"frequencyResponse.referenceChannel", Kind::Channel, NoRange, {}},
        {"frequencyResponse.responseChannel", Kind::Channel, NoRange, {}},
    };
}

} // namespace

// The reference and the pointers into the table stay valid for the rest of the run, as the vector
// is never changed once built.
const std::vector<Setting>& SetupSchema::settings() {
    static const std::vector<Setting> all = buildSettings();
    return all;
}

// The match is exact, case included. Null means that the path is no setting, though it may still
// name a group such as "oscilloscope.trigger".
const Setting* SetupSchema::find(const QString& path) {
    for (const Setting& setting : settings()) {
        if (path == QLatin1String(setting.path))
            return &setting;
    }
    return nullptr;
}
