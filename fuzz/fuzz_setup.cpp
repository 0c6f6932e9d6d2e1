// A setup file the user opens: any bytes. Each must end in one message that names the file
// and takes nothing, or in a setup whose every value lies where its control can be brought,
// with a bounded number of notes, that reads back the same once written.
//
// Input: the file's bytes, as they stand.

#include "FuzzEnvironment.h"
#include "SetupFile.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>

namespace {

const QString FileName = QStringLiteral("fuzzed.json");

// The ends widened by what a typed value may overshoot them by, in double precision: in single
// precision the widening vanishes at the large ends.
bool withinRange(const SettingRange& range, double v) {
    const double slack = double(SettingRanges::EntryTolerance) * double(range.step);
    return v > double(range.minimum) - slack && v < double(range.maximum) + slack;
}

bool settable(double hz) {
    namespace Frequency = SettingRanges::Frequency;
    const double slack = double(Frequency::EntryTolerance);
    return hz == double(Frequency::HighestCoarse) || (hz > double(Frequency::LowestEntry) - slack &&
                                                      hz < double(Frequency::HighestEntry) + slack);
}

bool offeredLength(int length) {
    for (int offered : SettingRanges::Spectrum::TransformLengths) {
        if (offered == length)
            return true;
    }
    return false;
}

void checkValue(const SetupSchema::Setting& setting, const QVariant& value) {
    using Kind = SetupSchema::Kind;
    const quint32 allChannels = (1u << SettingRanges::Scope::ChannelCount) - 1;
    switch (setting.kind) {
    case Kind::Number:
        if (!withinRange(setting.range, value.toDouble()))
            FuzzEnvironment::fail("a number outside its control's range was taken");
        break;
    case Kind::Frequency:
        if (!settable(value.toDouble()))
            FuzzEnvironment::fail("a frequency that no control reaches was taken");
        break;
    case Kind::Flag:
        if (value.userType() != QMetaType::Bool)
            FuzzEnvironment::fail("a flag that is no flag was taken");
        break;
    case Kind::Name:
        if (!setting.names.contains(value.toString()))
            FuzzEnvironment::fail("an unknown name was taken");
        break;
    case Kind::TransformLength:
        if (!offeredLength(value.toInt()))
            FuzzEnvironment::fail("a transform length that is not offered was taken");
        break;
    case Kind::Channel:
        if (value.toInt() < 1 || value.toInt() > SettingRanges::Scope::ChannelCount)
            FuzzEnvironment::fail("a channel that does not exist was taken");
        break;
    case Kind::Channels:
        if (value.toUInt() & ~allChannels)
            FuzzEnvironment::fail("channels that do not exist were taken");
        break;
    case Kind::ChannelChoice:
        if (value.toInt() < SetupSchema::FirstOn ||
            value.toInt() > SettingRanges::Scope::ChannelCount)
            FuzzEnvironment::fail("a channel choice that does not exist was taken");
        break;
    case Kind::Names:
        for (const QString& name : value.toStringList()) {
            if (!setting.names.contains(name))
                FuzzEnvironment::fail("an unknown window was taken");
        }
        break;
    }
}

void checkRefusal(const SetupFile::Reading& reading) {
    if (!reading.setup.values.isEmpty() || !reading.notes.isEmpty())
        FuzzEnvironment::fail("a refused setup kept settings or notes");
    if (!reading.error.contains(FileName) || reading.error.contains(QLatin1Char('\n')))
        FuzzEnvironment::fail("a refusal is not one line naming the file");
}

void checkSetup(const SetupFile::Reading& reading) {
    if (reading.notes.size() > SetupFile::MaximumNotes + 1)
        FuzzEnvironment::fail("the notes grew without bound");
    for (auto entry = reading.setup.values.begin(); entry != reading.setup.values.end(); ++entry) {
        const SetupSchema::Setting* setting = SetupSchema::find(entry.key());
        if (!setting)
            FuzzEnvironment::fail("a setting that does not exist was taken");
        checkValue(*setting, entry.value());
    }
    const SetupFile::Reading again = SetupFile::parse(SetupFile::write(reading.setup), FileName);
    if (!again.ok || !again.notes.isEmpty() ||
        again.setup.values.keys() != reading.setup.values.keys())
        FuzzEnvironment::fail("a taken setup does not read back as written");
}

// Qt builds some of what the reader uses (translations, number formats) on its first use and
// keeps it: one reading of every kind before the first input, so that none counts as its leak.
const QByteArray WarmUp = R"({"format": "kelvra-viewer-setup", "version": "1.1", "other": 1,
    "windows": ["generator", "other"], "generator": {"amplitude": 500, "shape": "saw"},
    "oscilloscope": {"channels": [1, 3], "sampleRate": 7e6, "trigger": {"channel": 2}},
    "spectrum": {"transformLength": 1000, "logarithmicScale": true}})";

void warmUp() {
    const SetupFile::Reading reading = SetupFile::parse(WarmUp, FileName);
    SetupFile::parse(SetupFile::write(reading.setup), FileName);
    SetupFile::parse("{\"format\": 1", FileName);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv);
    FuzzEnvironment::buildOnce(warmUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const SetupFile::Reading reading = SetupFile::parse(bytes, FileName);
    if (reading.ok)
        checkSetup(reading);
    else
        checkRefusal(reading);
    return 0;
}
