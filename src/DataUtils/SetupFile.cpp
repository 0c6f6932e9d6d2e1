/*
 * Reads a setup from JSON and writes one back, both led by the table in SetupSchema. read() loads
 * a bounded number of bytes and hands them to parse(), which looks for repeated keys, lets the
 * JSON reader build the document and has a Checker walk its groups into a Setup. A fault refuses
 * the whole file with one reason; values that can be adjusted or left out become notes instead.
 * write() turns each stored value back into its form in the file, and save() puts the result on
 * disk.
 */
#include "SetupFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QSet>
#include <QVector>

#include <cmath>

namespace {

using SetupSchema::Kind;
using SetupSchema::Setting;

// These two keys describe the file itself and are no settings; walk() passes over them, but only
// at the root.
const char* const FormatKey = "format";
const char* const VersionKey = "version";
// The viewer's own numbers are written with what a float holds, not the digits of a double.
constexpr int WrittenDigits = 7;
// Names from the file are shown this long at most, without their control characters.
constexpr int ShownNameLength = 60;

QString tr(const char* text) {
    return QCoreApplication::translate("SetupFile", text);
}

// Cut before the characters are replaced, so that a huge name costs no more than a short one. A
// name of 70 characters comes out as its first 60 and an ellipsis.
QString shown(const QString& text) {
    QString plain = text.left(ShownNameLength);
    for (QChar& c : plain) {
        if (!c.isPrint())
            c = QLatin1Char('?');
    }
    if (text.size() > ShownNameLength)
        plain += QStringLiteral("…");
    return plain;
}

// Seven digits hide the tail a float gets as a double: 0.1f shows as 0.1, not 0.1000000015.
QString shownNumber(double v) {
    return QString::number(v, 'g', WrittenDigits);
}

// The phrases are worded to follow "not" in the messages below. The default covers null and a
// value that is undefined.
QString kindOf(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return tr("true or false");
    case QJsonValue::Double:
        return tr("a number");
    case QJsonValue::String:
        return tr("text");
    case QJsonValue::Array:
        return tr("a list");
    case QJsonValue::Object:
        return tr("a group");
    default:
        return tr("null");
    }
}

// Where a JSON error lies, as people count: lines and columns from 1.
QString placeOf(const QByteArray& bytes, int offset) {
    const QByteArray before = bytes.left(offset);
    const int line = before.count('\n') + 1;
    const int column = offset - (before.lastIndexOf('\n') + 1) + 1;
    return tr("line %1, column %2").arg(line).arg(column);
}

// The added dot makes whole parts match: "oscilloscope.trigger" is a group, "oscilloscope.trig" is
// not.
bool isSection(const QString& path) {
    const QString prefix = path + QLatin1Char('.');
    for (const Setting& setting : SetupSchema::settings()) {
        if (QLatin1String(setting.path).startsWith(prefix))
            return true;
    }
    return false;
}

// The larger one at a tie, which is also where numbers too large to tell apart end up.
int nearestTransformLength(double v) {
    int nearest = SettingRanges::Spectrum::TransformLengths[0];
    for (int length : SettingRanges::Spectrum::TransformLengths) {
        // The lengths ascend, so accepting an equal distance lets the larger one win: 8192 becomes
        // 4096 (4096 away against 8192), while 10240 lies 6144 from both 4096 and 16384 and
        // becomes 16384.
        if (std::fabs(length - v) <= std::fabs(nearest - v))
            nearest = length;
    }
    return nearest;
}

// Checks a whole file's settings into a setup; the first fault ends it.
class Checker {
public:
    // The reading belongs to the caller and must outlive the checker, which writes the setup, the
    // notes and the error straight into it.
    explicit Checker(SetupFile::Reading* reading) : out(reading) {}

    bool checkRoot(const QJsonObject& root);
    // Counts the notes beyond those kept.
    void closeNotes();

private:
    bool checkVersion(const QJsonObject& root);
    bool walk(const QJsonObject& object, const QString& prefix);
    bool take(const Setting& setting, const QString& path, const QJsonValue& value);
    bool takeNumber(const Setting& setting, const QString& path, const QJsonValue& value);
    bool takeFrequency(const QString& path, const QJsonValue& value);
    bool takeName(const Setting& setting, const QString& path, const QJsonValue& value);
    bool takeTransformLength(const QString& path, const QJsonValue& value);
    bool channelNumber(const QString& path, const QJsonValue& value, int* channel);
    bool takeChannels(const QString& path, const QJsonValue& value);
    bool takeChannelChoice(const QString& path, const QJsonValue& value);
    bool takeNames(const Setting& setting, const QString& path, const QJsonValue& value);
    bool fail(const QString& reason);
    void note(const QString& text);
    void noteClamped(const QString& path, double given, double taken);

    SetupFile::Reading* out;
    // Notes that came after the list was full; closeNotes() reports their number.
    int unnotedCount = 0;
};

// Returns false so that a check can record its reason and give up in one statement; each caller
// passes the false on up to checkRoot().
bool Checker::fail(const QString& reason) {
    out->error = reason;
    return false;
}

// The list is bounded because a file may hold thousands of unknown keys, each worth a note.
void Checker::note(const QString& text) {
    if (out->notes.size() < SetupFile::MaximumNotes)
        out->notes.append(text);
    else
        ++unnotedCount;
}

// To be called once, after the last check: its line goes past the limit on purpose, so a full list
// ends with MaximumNotes + 1 entries.
void Checker::closeNotes() {
    if (unnotedCount > 0)
        out->notes.append(tr("%1 more notes like these.").arg(unnotedCount));
}

void Checker::noteClamped(const QString& path, double given, double taken) {
    note(tr("\"%1\": %2 is outside what the control takes; %3 is set.")
             .arg(path, shownNumber(given), shownNumber(taken)));
}

// Format first, then version, then the settings: a foreign file is refused as such, before its
// keys could be reported as unknown settings.
bool Checker::checkRoot(const QJsonObject& root) {
    // A missing key yields an undefined value, which equals no text, so it fails here as a wrong
    // one does.
    if (root.value(QLatin1String(FormatKey)) != QJsonValue(QLatin1String(SetupSchema::Format)))
        return fail(tr("it is no setup of this viewer: it lacks \"%1\": \"%2\".")
                        .arg(QLatin1String(FormatKey), QLatin1String(SetupSchema::Format)));
    if (!checkVersion(root))
        return false;
    return walk(root, QString());
}

bool Checker::checkVersion(const QJsonObject& root) {
    const QJsonValue version = root.value(QLatin1String(VersionKey));
    // A version that is no text becomes an empty string here and fails below. value() gives an
    // empty string for a missing part, so "1" is refused without reading past the list.
    const QStringList parts = version.toString().split(QLatin1Char('.'));
    bool majorRead = false;
    bool minorRead = false;
    const int major = parts.value(0).toInt(&majorRead);
    const int minor = parts.value(1).toInt(&minorRead);
    if (!version.isString() || parts.size() != 2 || !majorRead || !minorRead || major < 0 ||
        minor < 0)
        return fail(tr("\"%1\" must be text such as \"%2.%3\".")
                        .arg(QLatin1String(VersionKey))
                        .arg(SetupSchema::Major)
                        .arg(SetupSchema::Minor));
    // Another major version is refused in either direction, while a higher minor one only earns a
    // note: with version 1.0 here, "2.0" and "0.9" fail and "1.3" is read.
    if (major > SetupSchema::Major)
        return fail(tr("it was written by a newer viewer (setup version %1.%2); this viewer "
                       "opens setups of version %3.")
                        .arg(major)
                        .arg(minor)
                        .arg(SetupSchema::Major));
    if (major < SetupSchema::Major)
        return fail(tr("setup version %1.%2 is unknown.").arg(major).arg(minor));
    if (minor > SetupSchema::Minor)
        note(tr("Written by a newer viewer (setup version %1.%2): what this viewer does not "
                "know is left out.")
                 .arg(major)
                 .arg(minor));
    return true;
}

// Follows the nested groups and builds each entry's dotted path from the keys on the way. It
// descends only into groups the table knows, so the depth of the recursion is bounded by the table
// and not by the file.
bool Checker::walk(const QJsonObject& object, const QString& prefix) {
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        if (prefix.isEmpty() &&
            (entry.key() == QLatin1String(FormatKey) || entry.key() == QLatin1String(VersionKey)))
            continue;
        const QString path =
            prefix.isEmpty() ? entry.key() : prefix + QLatin1Char('.') + entry.key();
        // Settings are looked up before groups, so a setting's value goes to take() whatever its
        // JSON type, and the check for its kind words the refusal.
        if (const Setting* setting = SetupSchema::find(path)) {
            if (!take(*setting, path, entry.value()))
                return false;
        } else if (isSection(path)) {
            if (!entry.value().isObject())
                return fail(tr("\"%1\" must be a group of settings, not %2.")
                                .arg(path, kindOf(entry.value())));
            if (!walk(entry.value().toObject(), path))
                return false;
        } else {
            // No fault, so that a file with settings from a later minor version still opens. What
            // lies below an unknown key is not looked at.
            note(tr("Unknown setting \"%1\" left out.").arg(shown(path)));
        }
    }
    return true;
}

// Checks one value by its setting's kind and stores it under its path. On false the reason is
// already recorded and this setting is not stored, though earlier ones are; parse() throws those
// away.
bool Checker::take(const Setting& setting, const QString& path, const QJsonValue& value) {
    switch (setting.kind) {
    case Kind::Number:
        return takeNumber(setting, path, value);
    case Kind::Frequency:
        return takeFrequency(path, value);
    case Kind::Flag:
        if (!value.isBool())
            return fail(tr("\"%1\" must be true or false, not %2.").arg(path, kindOf(value)));
        out->setup.values.insert(path, value.toBool());
        return true;
    case Kind::Name:
        return takeName(setting, path, value);
    case Kind::TransformLength:
        return takeTransformLength(path, value);
    case Kind::Channel: {
        int channel = 0;
        if (!channelNumber(path, value, &channel))
            return false;
        out->setup.values.insert(path, channel);
        return true;
    }
    case Kind::Channels:
        return takeChannels(path, value);
    case Kind::ChannelChoice:
        return takeChannelChoice(path, value);
    case Kind::Names:
        return takeNames(setting, path, value);
    }
    // Reached only by a kind that has no case above.
    return fail(tr("\"%1\" cannot be read.").arg(path));
}

// A wrong type is a fault, a number out of range is not: it is held to the range and noted. The
// stored double carries the float the control would take, not the digits from the file.
bool Checker::takeNumber(const Setting& setting, const QString& path, const QJsonValue& value) {
    if (!value.isDouble())
        return fail(tr("\"%1\" must be a number, not %2.").arg(path, kindOf(value)));
    bool clamped = false;
    const float taken = SettingRanges::entered(setting.range, value.toDouble(), &clamped);
    if (clamped)
        noteClamped(path, value.toDouble(), taken);
    out->setup.values.insert(path, double(taken));
    return true;
}

bool Checker::takeFrequency(const QString& path, const QJsonValue& value) {
    if (!value.isDouble())
        return fail(tr("\"%1\" must be a frequency in hertz, not %2.").arg(path, kindOf(value)));
    bool clamped = false;
    // settable() and not typed(), because a saved frequency may come from the top of the coarse
    // slider: 10 MHz must read back as 10 MHz.
    const float taken = SettingRanges::Frequency::settable(value.toDouble(), &clamped);
    if (clamped)
        noteClamped(path, value.toDouble(), taken);
    out->setup.values.insert(path, double(taken));
    return true;
}

bool Checker::takeName(const Setting& setting, const QString& path, const QJsonValue& value) {
    // An unknown name fails the file here, unlike in takeNames(): a single choice has no remainder
    // to keep. The comparison minds case.
    if (!value.isString() || !setting.names.contains(value.toString()))
        return fail(tr("\"%1\" must be one of %2, not %3.")
                        .arg(path, setting.names.join(QStringLiteral(", ")),
                             value.isString()
                                 ? QStringLiteral("\"%1\"").arg(shown(value.toString()))
                                 : kindOf(value)));
    out->setup.values.insert(path, value.toString());
    return true;
}

bool Checker::takeTransformLength(const QString& path, const QJsonValue& value) {
    if (!value.isDouble())
        return fail(tr("\"%1\" must be a number, not %2.").arg(path, kindOf(value)));
    const int taken = nearestTransformLength(value.toDouble());
    // Compared as doubles, so a fraction is noted too: 1024.5 becomes 1024 with a note.
    if (taken != value.toDouble())
        note(tr("\"%1\": %2 is not offered; %3 is set.")
                 .arg(path, shownNumber(value.toDouble()))
                 .arg(taken));
    out->setup.values.insert(path, taken);
    return true;
}

// Shared by single channels, lists and channel choices. The output is set only on success.
bool Checker::channelNumber(const QString& path, const QJsonValue& value, int* channel) {
    const double v = value.toDouble();
    // Whole numbers only: 2.0 passes, 2.5 does not. The range is checked before the conversion to
    // int, which is undefined for a double too large for it.
    if (!value.isDouble() || v != std::floor(v) || v < 1 || v > SettingRanges::Scope::ChannelCount)
        return fail(tr("\"%1\" must name channels 1 to %2, not %3.")
                        .arg(path)
                        .arg(SettingRanges::Scope::ChannelCount)
                        .arg(value.isDouble() ? shownNumber(v) : kindOf(value)));
    *channel = int(v);
    return true;
}

bool Checker::takeChannels(const QString& path, const QJsonValue& value) {
    if (!value.isArray())
        return fail(tr("\"%1\" must be a list of channels, not %2.").arg(path, kindOf(value)));
    // Channels 1 and 3 give 1 | 4 = 5. A channel listed twice sets the same bit again, and an
    // empty list stores 0, which is not the same as leaving the setting out.
    quint32 mask = 0;
    for (const QJsonValue& entry : value.toArray()) {
        int channel = 0;
        if (!channelNumber(path, entry, &channel))
            return false;
        mask |= 1u << (channel - 1);
    }
    out->setup.values.insert(path, mask);
    return true;
}

bool Checker::takeChannelChoice(const QString& path, const QJsonValue& value) {
    // The file uses the word and the setup the number 0, which cannot collide with a channel, as
    // those start at 1. A plain 0 in the file is refused by channelNumber().
    if (value == QJsonValue(QLatin1String(SetupSchema::FirstOnName))) {
        out->setup.values.insert(path, SetupSchema::FirstOn);
        return true;
    }
    int channel = 0;
    if (!value.isDouble())
        return fail(tr("\"%1\" must be a channel from 1 to %2 or \"%3\", not %4.")
                        .arg(path)
                        .arg(SettingRanges::Scope::ChannelCount)
                        .arg(QLatin1String(SetupSchema::FirstOnName), kindOf(value)));
    if (!channelNumber(path, value, &channel))
        return false;
    out->setup.values.insert(path, channel);
    return true;
}

// Keeps known names in the order of the file, each once; a repeated one is dropped without a note.
// An entry that is no text fails the whole file.
bool Checker::takeNames(const Setting& setting, const QString& path, const QJsonValue& value) {
    if (!value.isArray())
        return fail(tr("\"%1\" must be a list of names, not %2.").arg(path, kindOf(value)));
    QStringList names;
    for (const QJsonValue& entry : value.toArray()) {
        if (!entry.isString())
            return fail(tr("\"%1\" must list names, not %2.").arg(path, kindOf(entry)));
        const QString name = entry.toString();
        if (!setting.names.contains(name))
            note(tr("Unknown name \"%1\" in \"%2\" left out.").arg(shown(name), path));
        else if (!names.contains(name))
            names.append(name);
    }
    out->setup.values.insert(path, names);
    return true;
}

// The reverse of Checker::take(): each kind must come out in the form its check accepts, or a
// saved setup would not open again. A new kind needs a case in both.
QJsonValue written(const Setting& setting, const QVariant& value) {
    switch (setting.kind) {
    case Kind::Number:
    case Kind::Frequency:
        // The way through text rounds off the float's tail: 0.1f as a double is 0.10000000149,
        // becomes "0.1" and is stored as 0.1, so the file shows the short number.
        return QString::number(value.toDouble(), 'g', WrittenDigits).toDouble();
    case Kind::Flag:
        return value.toBool();
    case Kind::Name:
        return value.toString();
    case Kind::TransformLength:
    case Kind::Channel:
        return value.toInt();
    case Kind::Channels: {
        QJsonArray channels;
        const quint32 mask = value.toUInt();
        for (int channel = 1; channel <= SettingRanges::Scope::ChannelCount; ++channel) {
            if (mask & (1u << (channel - 1)))
                channels.append(channel);
        }
        return channels;
    }
    case Kind::ChannelChoice:
        if (value.toInt() == SetupSchema::FirstOn)
            return QLatin1String(SetupSchema::FirstOnName);
        return value.toInt();
    case Kind::Names:
        return QJsonArray::fromStringList(value.toStringList());
    }
    return QJsonValue();
}

// Puts a value at a dotted path and creates the groups on the way. For
// "oscilloscope.trigger.level", index 0 and 1 open the two groups and index 2 inserts the value.
void insertAt(QJsonObject& object, const QStringList& parts, int index, const QJsonValue& value) {
    if (index == parts.size() - 1) {
        object.insert(parts.at(index), value);
        return;
    }
    // This is a copy, empty when the group does not exist yet. It has to be inserted again after
    // the change, or the change would be lost; starting from the present content keeps the
    // settings written before.
    QJsonObject inner = object.value(parts.at(index)).toObject();
    insertAt(inner, parts, index + 1, value);
    object.insert(parts.at(index), inner);
}

// A key's text as JSON means it, escapes undone: "a" and "\u0061" are one key.
QString keyText(const QByteArray& token) {
    // The token comes with its quotes and is wrapped in a list because the reader takes only a
    // list or a group at the top. If it cannot be decoded, the raw bytes stand for the key.
    const QJsonArray decoded = QJsonDocument::fromJson('[' + token + ']').array();
    return decoded.isEmpty() ? QString::fromUtf8(token) : decoded.first().toString();
}

// A key that stands twice in one group: which of its values is meant cannot be told, and the
// JSON reader does not free all of the value it replaces. Only the structure is followed here;
// whatever else is wrong with the text is for the reader to find.
bool findRepeatedKey(const QByteArray& bytes, QString* repeated) {
    // Two stacks that grow and shrink together: the keys seen in each open bracket, and whether
    // that bracket is a group. Keys are compared within one group only, so {"a":1,"b":{"a":2}} has
    // no repeat.
    QVector<QSet<QString>> groups;
    QVector<bool> isGroup;
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '{' || c == '[') {
            groups.append(QSet<QString>());
            // A closing bracket with nothing open is passed over, which keeps the stacks from
            // being popped when empty.
            isGroup.append(c == '{');
        } else if ((c == '}' || c == ']') && !groups.isEmpty()) {
            groups.removeLast();
            isGroup.removeLast();
        } else if (c == '"') {
            int end = i + 1;
            // A backslash skips the character after it, so an escaped quote does not end the
            // string. In an unfinished string the end may land past the text; the bounds checks
            // below then find no colon, and the outer loop stops.
            while (end < bytes.size() && bytes.at(end) != '"')
                end += bytes.at(end) == '\\' ? 2 : 1;
            int next = end + 1;
            while (next < bytes.size() && QChar(bytes.at(next)).isSpace())
                ++next;
            // A string is a key only if a colon follows and the innermost bracket is a group;
            // other strings are values and may repeat.
            if (next < bytes.size() && bytes.at(next) == ':' && !isGroup.isEmpty() &&
                isGroup.last()) {
                const QString key = keyText(bytes.mid(i, end + 1 - i));
                if (groups.last().contains(key)) {
                    *repeated = key;
                    return true;
                }
                groups.last().insert(key);
            }
            // Goes on after the closing quote, so that brackets inside a string are not taken for
            // structure.
            i = end;
        }
    }
    return false;
}

QString refused(const QString& fileName, const QString& reason) {
    return tr("The setup \"%1\" was not opened: %2")
        .arg(QDir::toNativeSeparators(fileName), reason);
}

} // namespace

SetupFile::Reading SetupFile::read(const QString& fileName) {
    Reading reading;
    // Tested by itself so that the user reads that it is a folder, not whatever error opening one
    // gives.
    if (QFileInfo(fileName).isDir()) {
        reading.error = refused(fileName, tr("it is a folder."));
        return reading;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.error = refused(fileName, tr("it cannot be read (%1).").arg(file.errorString()));
        return reading;
    }
    // One byte more than allowed is asked for: getting it proves the file too large without
    // reading the rest.
    const QByteArray bytes = file.read(MaximumBytes + 1);
    // A failed read can return an empty array just as an empty file does; only the error tells
    // them apart.
    if (file.error() != QFileDevice::NoError) {
        reading.error = refused(fileName, tr("it cannot be read (%1).").arg(file.errorString()));
        return reading;
    }
    if (bytes.size() > MaximumBytes) {
        reading.error = refused(
            fileName, tr("it is larger than %1 KiB, which no setup is.").arg(MaximumBytes / 1024));
        return reading;
    }
    return parse(bytes, fileName);
}

SetupFile::Reading SetupFile::parse(const QByteArray& bytes, const QString& fileName) {
    Reading reading;
    QString repeated;
    // Has to come before the JSON reader: the document keeps one value per key, so a repeat could
    // no longer be seen in it.
    if (findRepeatedKey(bytes, &repeated)) {
        reading.error =
            refused(fileName, tr("the key \"%1\" stands twice in one group.").arg(shown(repeated)));
        return reading;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        reading.error = refused(
            fileName, tr("it is damaged: %1 at %2.")
                          .arg(parseError.errorString(), placeOf(bytes, parseError.offset)));
        return reading;
    }
    if (!document.isObject()) {
        reading.error = refused(fileName, tr("it holds no group of settings."));
        return reading;
    }
    Checker checker(&reading);
    // The checker leaves a bare reason, which gets the file's name here. Settings taken before the
    // fault and their notes are dropped, so a refused file never yields half a setup.
    if (!checker.checkRoot(document.object())) {
        reading.error = refused(fileName, reading.error);
        reading.setup = Setup();
        reading.notes.clear();
        return reading;
    }
    checker.closeNotes();
    reading.ok = true;
    return reading;
}

// Goes by the table and not by the setup's map: settings the setup lacks are left out, and a value
// under a path the table does not know is not written.
QByteArray SetupFile::write(const Setup& setup) {
    QJsonObject root;
    root.insert(QLatin1String(FormatKey), QLatin1String(SetupSchema::Format));
    root.insert(QLatin1String(VersionKey),
                QStringLiteral("%1.%2").arg(SetupSchema::Major).arg(SetupSchema::Minor));
    for (const Setting& setting : SetupSchema::settings()) {
        const QString path = QLatin1String(setting.path);
        if (setup.has(path))
            insertAt(root, path.split(QLatin1Char('.')), 0, written(setting, setup.value(path)));
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool SetupFile::save(const Setup& setup, const QString& fileName, QString* error) {
    QSaveFile file(fileName);
    const QByteArray bytes = write(setup);
    // QSaveFile writes to a temporary file that replaces the target only at commit(). If any step
    // fails, the later ones are skipped and an existing setup stays as it was. The error text is
    // set only on failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = tr("The setup was not saved to \"%1\": %2")
                     .arg(QDir::toNativeSeparators(fileName), file.errorString());
        return false;
    }
    return true;
}
