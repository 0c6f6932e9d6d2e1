#ifndef SETUP_H
#define SETUP_H

#include "SettingRanges.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <vector>

// A saved setup: the instruments' settings and the windows that are open, by the path of each
// setting in the file ("oscilloscope.trigger.level"). A setup may hold only some settings; the
// others stay as they are when it is applied.
struct Setup {
    // Numbers and frequencies are floats in a double, flags bools, names and windows strings,
    // the transform length and the trigger channel ints, the channels a mask of bit n for
    // channel n + 1, a channel choice the channel or SetupSchema::FirstOn.
    QVariantMap values;

    bool has(const QString& path) const { return values.contains(path); }
    QVariant value(const QString& path) const { return values.value(path); }
};

// What a setup file may hold, setting by setting, in the order they are written and applied.
namespace SetupSchema {

enum class Kind {
    // A value control's number, held to its range as a typed number is.
    Number,
    // A frequency control's frequency in hertz.
    Frequency,
    Flag,
    // One of names.
    Name,
    // One of the transform lengths on offer; another number becomes the nearest one.
    TransformLength,
    // An oscilloscope channel, 1 to 4.
    Channel,
    // A list of oscilloscope channels.
    Channels,
    // The channel a reading takes: a channel, or FirstOn, the first channel that is on.
    ChannelChoice,
    // A list of names; names this viewer does not know are left out with a note.
    Names,
};

struct Setting {
    const char* path;
    Kind kind;
    SettingRange range;
    QStringList names;
};

const std::vector<Setting>& settings();
const Setting* find(const QString& path);

const char* const Format = "kelvra-viewer-setup";
// A channel choice of the first channel that is on, and its name in the file.
constexpr int FirstOn = 0;
const char* const FirstOnName = "firstOn";
constexpr int Major = 1;
constexpr int Minor = 0;

// The names of the windows a setup opens, and the oscilloscope's channels' paths.
namespace Window {
const char* const Oscilloscope = "oscilloscope";
const char* const Generator = "generator";
const char* const PwmOutput = "pwmOutput";
const char* const PwmInput = "pwmInput";
const char* const Voltmeter = "voltmeter";
const char* const PulseCounter = "pulseCounter";
const char* const ScopeRecorder = "scopeRecorder";
const char* const Spectrum = "spectrum";
const char* const VoltmeterRecorder = "voltmeterRecorder";
const char* const DcAnalysis = "dcAnalysis";
const char* const FrequencyResponse = "frequencyResponse";
} // namespace Window

} // namespace SetupSchema

#endif // SETUP_H
