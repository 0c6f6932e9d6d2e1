/*
 * Checks that setups survive being written and parsed again, and that faulty input is turned away.
 * One fixture holds a value for each setting of the schema; its written form is read back and
 * compared, cut in half for the damaged case, and saved to disk. Most other inputs are small
 * bodies wrapped in a valid head, so that the parser gets as far as the fault under test. The
 * outcome is a Reading: values with notes when it is ok, otherwise an error with no values and no
 * notes. Files on disk are needed just for the tests of reading and saving.
 */
#include "SetupFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Handed to the parser so that its messages can name a file; no file of this name is opened in
// these tests.
const QString FileName = QStringLiteral("exercise.json");

// A setup with every setting, none at its initial value.
Setup everySetting() {
    Setup setup;
    // Keys are dotted paths, which become nested groups in the file: "oscilloscope.trigger.level"
    // is "level" inside "trigger" inside "oscilloscope". The C++ type of each value matters too,
    // because the round trip test compares doubles with a tolerance and the rest exactly. No
    // double here may be 0.0, as that tolerance is relative to the value.
    setup.values = {
        {"windows", QStringList{"oscilloscope", "spectrum", "dcAnalysis"}},
        {"oscilloscope.channels", 0b1011u},
        {"oscilloscope.trigger.level", 1.234},
        {"oscilloscope.trigger.risingEdge", false},
        {"oscilloscope.trigger.fallingEdge", true},
        {"oscilloscope.trigger.auto", true},
        {"oscilloscope.trigger.single", true},
        {"oscilloscope.trigger.channel", 2},
        {"oscilloscope.trigger.position", 42.5},
        {"oscilloscope.sampleRate", 12345.0},
        {"oscilloscope.bufferSize", 2000.0},
        {"oscilloscope.averaging", 4.0},
        {"oscilloscope.offsetChannels", false},
        {"oscilloscope.measuredChannel", 3},
        {"oscilloscope.recordedChannel", SetupSchema::FirstOn},
        {"spectrum.channel", 4},
        {"spectrum.transformLength", 4096},
        {"spectrum.hammingWindow", false},
        {"spectrum.logarithmicScale", true},
        {"spectrum.averaging", 8.0},
        {"spectrum.unit", "dbv"},
        {"generator.shape", "saw"},
        {"generator.frequency", 1500.0},
        {"generator.amplitude", 80.5},
        {"generator.offset", 10.0},
        {"generator.voltage", 1.0},
        {"generator.fixedVoltage", true},
        {"pwmOutput.frequency", 10000000.0},
        {"pwmOutput.dutyCycle", 25.0},
        {"voltmeter.samples", 100.0},
        {"voltmeter.source", "v3-v2"},
        {"dcAnalysis.delay", 50.0},
        {"dcAnalysis.steps", 20.0},
        {"dcAnalysis.startVoltage", 0.5},
        {"dcAnalysis.stopVoltage", 2.5},
        {"frequencyResponse.start", 20.0},
        {"frequencyResponse.stop", 50000.0},
        {"frequencyResponse.pointsPerDecade", 5.0},
        {"frequencyResponse.totalPoints", 30.0},
        {"frequencyResponse.amplitude", 60.0},
        {"frequencyResponse.offset", 20.0},
        {"frequencyResponse.settleTime", 50.0},
        {"frequencyResponse.referenceChannel", 3},
        {"frequencyResponse.responseChannel", 4},
        {"frequencyResponse.start", 20.0},
        {"frequencyResponse.stop", 50000.0},
        {"frequencyResponse.pointsPerDecade", 5.0},
        {"frequencyResponse.totalPoints", 30.0},
        {"frequencyResponse.amplitude", 60.0},
        {"frequencyResponse.offset", 20.0},
        {"frequencyResponse.settleTime", 50.0},
        {"frequencyResponse.referenceChannel", 3},
        {"frequencyResponse.responseChannel", 4},
    };
    return setup;
}

// Puts a body behind a format and version the parser accepts, so that a test's refusal comes from
// the body and not from the head. The comma is added just for a body that is not empty: an empty
// one gives a complete object with two keys, where a trailing comma would make it damaged JSON.
QByteArray withHead(const QByteArray& body) {
    return "{\"format\": \"kelvra-viewer-setup\", \"version\": \"1.0\"" +
           (body.isEmpty() ? QByteArray() : ", " + body) + "}";
}

// Shortcut to the parser for bytes in memory, with the one file name the error checks expect.
SetupFile::Reading parsed(const QByteArray& bytes) {
    return SetupFile::parse(bytes, FileName);
}

} // namespace

// The setup file is outside input: whatever it holds, it is taken whole or refused whole.
class SetupFileTest : public QObject {
    Q_OBJECT

private slots:
    void writtenSetupReadsBackWhole();
    void writtenFileIsReadable();
    // Qt Test calls a slot ending in _data first, to fill a table, and then runs the slot of the
    // same name without the ending once per row. The two names must stay paired.
    void hostileFilesAreRefusedWhole_data();
    void hostileFilesAreRefusedWhole();
    void numbersAreHeldAsTypedNumbers_data();
    void numbersAreHeldAsTypedNumbers();
    void unknownSettingsAreLeftOutWithANote();
    void notesStayFew();
    void filesThatAreNoSetupsAreRefused();
    void savingReplacesTheFileOnlyWhenWhole();
};

void SetupFileTest::writtenSetupReadsBackWhole() {
    const Setup setup = everySetting();
    // Guards the fixture itself: a setting added to the schema but not to everySetting() fails
    // here, so the comparisons below cannot silently skip it. The cast gives QCOMPARE two operands
    // of one type.
    QCOMPARE(setup.values.size(), int(SetupSchema::settings().size()));
    const SetupFile::Reading reading = parsed(SetupFile::write(setup));
    QVERIFY2(reading.ok, qPrintable(reading.error));
    // A value outside its range or an unknown path would leave a note, so the fixture's values
    // must lie within what the controls accept.
    QVERIFY2(reading.notes.isEmpty(), qPrintable(reading.notes.join('\n')));
    // Comparing the keys first catches a setting that was read but never written; the loop below
    // visits the written paths alone.
    QCOMPARE(reading.setup.values.keys(), setup.values.keys());
    for (const QString& path : setup.values.keys()) {
        const QVariant want = setup.value(path);
        const QVariant got = reading.setup.value(path);
        // Decimal text need not give back the very same double, so doubles may differ by a
        // millionth of their size: 10000000.0 by less than 10, 1.234 by less than 0.000001234.
        // Other values must agree as text, as a list and as an unsigned number. The list
        // comparison is what checks "windows", since a QVariant with three strings in a list
        // converts to an empty text.
        if (want.userType() == QMetaType::Double)
            QVERIFY2(std::fabs(got.toDouble() - want.toDouble()) <
                         1e-6 * std::fabs(want.toDouble()),
                     qPrintable(path));
        else
            QVERIFY2(got.toString() == want.toString() &&
                         got.toStringList() == want.toStringList() && got.toUInt() == want.toUInt(),
                     qPrintable(path));
    }
}

// People read and write the file: the viewer's numbers carry no digits that nobody typed.
void SetupFileTest::writtenFileIsReadable() {
    const QByteArray text = SetupFile::write(everySetting());
    QVERIFY(text.contains("\"format\": \"kelvra-viewer-setup\""));
    QVERIFY(text.contains("\"version\": \"1.0\""));
    // The comma right after 1.234 is part of the check: a longer form such as 1.2339999 would not
    // match.
    QVERIFY2(text.contains("\"level\": 1.234,"), text.constData());
    // The line break after the bracket shows that the file is laid out over several lines rather
    // than packed into one.
    QVERIFY2(text.contains("\"channels\": [\n"), text.constData());
    // The special channel choice must be stored under its name, not as the number that stands for
    // it in the program.
    QVERIFY2(text.contains("\"recordedChannel\": \"firstOn\""), text.constData());
    // Six or more digits after a decimal point are the sign of a binary fraction written out in
    // full, so no number in the file may have them.
    QVERIFY2(!QString::fromUtf8(text).contains(QRegularExpression("\\.\\d{6,}")), text.constData());
}

void SetupFileTest::hostileFilesAreRefusedWhole_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // A complete good file, so that the truncated row differs from an acceptable one just by its
    // missing half.
    const QByteArray whole = SetupFile::write(everySetting());
    QTest::newRow("truncated") << whole.left(whole.size() / 2) << "it is damaged";
    QTest::newRow("empty") << QByteArray() << "it is damaged";
    // The length 5 is given because the first byte is zero: without it, the text would end there
    // and the row would repeat the empty one.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\x01", 5) << "it is damaged";
    // A parser that recursed once per bracket without a limit could exhaust the stack here; the
    // file must come back as damaged instead.
    QTest::newRow("deep nesting") << QByteArray(100000, '[') << "it is damaged";
    // 1e400 lies above the largest double, about 1.8e308, so there is no number to hold to a
    // range. Compare 1e300 in the rows of numbersAreHeldAsTypedNumbers_data(), which is a number
    // and is held.
    QTest::newRow("beyond double")
        << withHead("\"oscilloscope\": {\"bufferSize\": 1e400}") << "it is damaged";
    QTest::newRow("list at the top") << QByteArray("[1, 2]") << "no group of settings";
    QTest::newRow("no format") << QByteArray("{\"version\": \"1.0\"}") << "no setup of this viewer";
    QTest::newRow("other format") << QByteArray("{\"format\": \"other\", \"version\": \"1.0\"}")
                                  << "no setup of this viewer";
    // A higher major version is refused, while a higher minor one such as 1.7 is opened with a
    // note, as unknownSettingsAreLeftOutWithANote() shows.
    QTest::newRow("newer major version")
        << QByteArray("{\"format\": \"kelvra-viewer-setup\", \"version\": \"2.0\"}")
        << "newer viewer (setup version 2.0)";
    QTest::newRow("version as a number")
        << QByteArray("{\"format\": \"kelvra-viewer-setup\", \"version\": 1}") << "\"version\"";
    QTest::newRow("no version") << QByteArray("{\"format\": \"kelvra-viewer-setup\"}")
                                << "\"version\"";
    // Text that looks like a number is not converted. The message gives the full dotted path,
    // which tells the reader where in the nested groups to look.
    QTest::newRow("number as text")
        << withHead("\"oscilloscope\": {\"trigger\": {\"level\": \"1.5\"}}")
        << "\"oscilloscope.trigger.level\" must be a number, not text";
    // JSON has no literal for NaN or infinity, so text is the form in which a file could carry
    // them. A lenient conversion from text could accept both.
    QTest::newRow("NaN as text") << withHead("\"generator\": {\"amplitude\": \"NaN\"}")
                                 << "\"generator.amplitude\" must be a number";
    QTest::newRow("infinity as text") << withHead("\"generator\": {\"frequency\": \"Infinity\"}")
                                      << "\"generator.frequency\" must be a frequency";
    QTest::newRow("flag as number") << withHead("\"spectrum\": {\"hammingWindow\": 1}")
                                    << "\"spectrum.hammingWindow\" must be true or false";
    QTest::newRow("section as number")
        << withHead("\"oscilloscope\": 5") << "\"oscilloscope\" must be a group";
    QTest::newRow("unknown shape") << withHead("\"generator\": {\"shape\": \"<b>wobble</b>\"}")
                                   << "must be one of sine, triangle";
    QTest::newRow("channel beyond four")
        << withHead("\"oscilloscope\": {\"trigger\": {\"channel\": 5}}") << "channels 1 to 4";
    // Cut to a whole number, 1.5 would pass as channel 1; it has to be refused before any such
    // conversion.
    QTest::newRow("channel between channels")
        << withHead("\"oscilloscope\": {\"channels\": [1, 1.5]}") << "channels 1 to 4";
    QTest::newRow("choice by another name")
        << withHead("\"spectrum\": {\"channel\": \"first\"}") << "or \"firstOn\", not text";
    QTest::newRow("choice of channel 0")
        << withHead("\"spectrum\": {\"channel\": 0}") << "channels 1 to 4";
    // The number 3 would be a plausible bit set for two channels, which is how the setup holds
    // them in memory, but the file's form is a list.
    QTest::newRow("channels not a list")
        << withHead("\"oscilloscope\": {\"channels\": 3}") << "must be a list of channels";
    QTest::newRow("window as number")
        << withHead("\"windows\": [\"generator\", 7]") << "\"windows\" must list names";
    // A QJsonObject holds one value per key, so a repeated key cannot be seen in it after parsing.
    // It has to be found in the text, or one of the two values would vanish unnoticed.
    QTest::newRow("key twice") << withHead("\"generator\": {\"amplitude\": 50, \"amplitude\": 60}")
                               << "\"amplitude\" stands twice";
    QTest::newRow("escaped key twice")
        << withHead("\"windows\": [\"generator\"], \"wind\\u006fws\": []")
        << "\"windows\" stands twice";
    // Everything before the fault was good: still nothing is taken.
    QTest::newRow("fault after good settings")
        << withHead("\"generator\": {\"amplitude\": 50, \"offset\": 10, \"shape\": 3}")
        << "\"generator.shape\" must be one of";
}

void SetupFileTest::hostileFilesAreRefusedWhole() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const SetupFile::Reading reading = parsed(bytes);
    QVERIFY(!reading.ok);
    // Each refusal, whatever its cause, opens with the same words and the file name; the reason of
    // the row follows.
    QVERIFY2(reading.error.startsWith("The setup \"" + FileName + "\" was not opened: "),
             qPrintable(reading.error));
    QVERIFY2(reading.error.contains(reason), qPrintable(reading.error));
    // The message has to stay on one line, even when the refused file holds line breaks or odd
    // bytes.
    QVERIFY2(!reading.error.contains('\n'), qPrintable(reading.error));
    // Settings accepted before the fault must not leak out: a caller that looked at the values of
    // a failed reading would find none.
    QVERIFY(reading.setup.values.isEmpty());
    QVERIFY(reading.notes.isEmpty());
}

void SetupFileTest::numbersAreHeldAsTypedNumbers_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("taken");
    QTest::addColumn<bool>("noted");
    // Three rows show the range of the level, 0 to 3.3: 5 is held to 3.3, -1 to 0, and 1e300 to
    // 3.3 again. The last one fits a double but not a float, so it must be held before it is
    // narrowed.
    QTest::newRow("level above") << QByteArray("\"oscilloscope\": {\"trigger\": {\"level\": 5}}")
                                 << "oscilloscope.trigger.level" << 3.3 << true;
    QTest::newRow("level below") << QByteArray("\"oscilloscope\": {\"trigger\": {\"level\": -1}}")
                                 << "oscilloscope.trigger.level" << 0.0 << true;
    QTest::newRow("level huge") << QByteArray("\"oscilloscope\": {\"trigger\": {\"level\": 1e300}}")
                                << "oscilloscope.trigger.level" << 3.3 << true;
    // A tenth of a step beyond the end is what the field shows: it is taken as it stands.
    QTest::newRow("level within a tenth of a step")
        << QByteArray("\"oscilloscope\": {\"trigger\": {\"level\": 3.30005}}")
        << "oscilloscope.trigger.level" << 3.30005 << false;
    QTest::newRow("buffer above") << QByteArray("\"oscilloscope\": {\"bufferSize\": 20000}")
                                  << "oscilloscope.bufferSize" << 16384.0 << true;
    QTest::newRow("samples zero") << QByteArray("\"voltmeter\": {\"samples\": 0}")
                                  << "voltmeter.samples" << 1.0 << true;
    QTest::newRow("steps inside") << QByteArray("\"dcAnalysis\": {\"steps\": 500}")
                                  << "dcAnalysis.steps" << 500.0 << false;
    QTest::newRow("rate below a hertz") << QByteArray("\"oscilloscope\": {\"sampleRate\": 0.5}")
                                        << "oscilloscope.sampleRate" << 1.0 << true;
    QTest::newRow("rate beyond typing") << QByteArray("\"oscilloscope\": {\"sampleRate\": 7e6}")
                                        << "oscilloscope.sampleRate" << 5e6 << true;
    // The end of the range belongs to the range: exactly 10 MHz is taken as it stands and gives no
    // note.
    QTest::newRow("coarse top") << QByteArray("\"pwmOutput\": {\"frequency\": 10000000}")
                                << "pwmOutput.frequency" << 1e7 << false;
    QTest::newRow("negative frequency") << QByteArray("\"generator\": {\"frequency\": -100}")
                                        << "generator.frequency" << 1.0 << true;
    // The length is a choice from a list, not a free number: 1000 is not offered and becomes 1024,
    // with a note. The huge row ends at 65536, the offered 16384 stays.
    QTest::newRow("length not offered") << QByteArray("\"spectrum\": {\"transformLength\": 1000}")
                                        << "spectrum.transformLength" << 1024.0 << true;
    QTest::newRow("length huge") << QByteArray("\"spectrum\": {\"transformLength\": 1e300}")
                                 << "spectrum.transformLength" << 65536.0 << true;
    QTest::newRow("length offered") << QByteArray("\"spectrum\": {\"transformLength\": 16384}")
                                    << "spectrum.transformLength" << 16384.0 << false;
}

void SetupFileTest::numbersAreHeldAsTypedNumbers() {
    QFETCH(QByteArray, body);
    QFETCH(QString, path);
    QFETCH(double, taken);
    QFETCH(bool, noted);
    const SetupFile::Reading reading = parsed(withHead(body));
    QVERIFY2(reading.ok, qPrintable(reading.error));
    // Both sides are narrowed to float and compared with Qt's relative tolerance of 1 in 100000.
    // That is still fine enough to tell 3.30005 from 3.3: their difference times 100000 is about
    // 5, more than 3.3.
    QCOMPARE(float(reading.setup.value(path).toDouble()), float(taken));
    // One held value gives one note and an accepted one gives none, so the count is checked as
    // strictly as the value.
    QCOMPARE(reading.notes.size(), noted ? 1 : 0);
    if (noted)
        QVERIFY2(reading.notes.first().contains('"' + path + '"'),
                 qPrintable(reading.notes.first()));
}

void SetupFileTest::unknownSettingsAreLeftOutWithANote() {
    const SetupFile::Reading reading =
        parsed("{\"format\": \"kelvra-viewer-setup\", \"version\": \"1.7\", \"comment\": \"Lab 3\","
               " \"windows\": [\"generator\", \"logicAnalyzer\"],"
               " \"generator\": {\"amplitude\": 50, \"sweep\": {\"start\": 1}}}");
    QVERIFY2(reading.ok, qPrintable(reading.error));
    QCOMPARE(reading.setup.values.size(), 2);
    QCOMPARE(reading.setup.value("generator.amplitude").toDouble(), 50.0);
    QCOMPARE(reading.setup.value("windows").toStringList(), QStringList{"generator"});
    const QString notes = reading.notes.join('\n');
    // The four notes are one for the newer minor version, one for "comment", one for
    // "generator.sweep" and one for "logicAnalyzer". An unknown group is noted once, by its own
    // path; its member "start" gets no note.
    QCOMPARE(reading.notes.size(), 4);
    QVERIFY2(notes.contains("setup version 1.7"), qPrintable(notes));
    QVERIFY2(notes.contains("\"comment\""), qPrintable(notes));
    QVERIFY2(notes.contains("\"generator.sweep\""), qPrintable(notes));
    QVERIFY2(notes.contains("\"logicAnalyzer\""), qPrintable(notes));
}

// A file of thousands of unknown settings gives a few notes and a count, not thousands of lines.
void SetupFileTest::notesStayFew() {
    QByteArray body;
    const int unknown = 5000;
    for (int i = 0; i < unknown; ++i)
        body += (i ? ", " : "") + QByteArray("\"extra") + QByteArray::number(i) + "\": 1";
    const SetupFile::Reading reading = parsed(withHead(body));
    QVERIFY2(reading.ok, qPrintable(reading.error));
    // The extra note is the last one, and it says how many settings went unnamed: 5000 less
    // MaximumNotes.
    QCOMPARE(reading.notes.size(), SetupFile::MaximumNotes + 1);
    QVERIFY2(reading.notes.last().contains(QString::number(unknown - SetupFile::MaximumNotes)),
             qPrintable(reading.notes.last()));
}

void SetupFileTest::filesThatAreNoSetupsAreRefused() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString missing = folder.filePath("missing.json");
    QVERIFY(SetupFile::read(missing).error.contains("cannot be read"));
    // A folder exists but cannot be read as a file, so it gets its own wording instead of the one
    // for a missing file.
    QVERIFY(SetupFile::read(folder.path()).error.contains("it is a folder"));

    // Valid JSON, but far larger than a setup: refused before it is parsed.
    const QString huge = folder.filePath("huge.json");
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // With an empty body the head has a single opening brace, so the padding goes in once. Blanks
    // between JSON tokens are allowed, which leaves the size, above MaximumBytes by the length of
    // the head, as the one reason to refuse.
    file.write(withHead(QByteArray()).replace("{", "{" + QByteArray(SetupFile::MaximumBytes, ' ')));
    // Closing writes out the buffered bytes; before that, the size on disk could still be too
    // small for the check.
    file.close();
    const SetupFile::Reading reading = SetupFile::read(huge);
    QVERIFY(!reading.ok);
    QVERIFY2(reading.error.contains(huge) && reading.error.contains("larger than"),
             qPrintable(reading.error));
}

void SetupFileTest::savingReplacesTheFileOnlyWhenWhole() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString name = folder.filePath("setup.json");
    QString error;
    QVERIFY2(SetupFile::save(everySetting(), name, &error), qPrintable(error));
    const SetupFile::Reading reading = SetupFile::read(name);
    QVERIFY2(reading.ok, qPrintable(reading.error));
    QCOMPARE(reading.setup.values.size(), int(SetupSchema::settings().size()));

    // The folder "gone" was never made, and saving must not make it: the save fails, names the
    // path in the platform's own notation and leaves no file behind.
    const QString nowhere = folder.filePath("gone/setup.json");
    QVERIFY(!SetupFile::save(everySetting(), nowhere, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(nowhere)), qPrintable(error));
    QVERIFY(!QFile::exists(nowhere));
}

// Starts the tests with a core application, so they run without a display; nothing here creates a
// widget.
QTEST_GUILESS_MAIN(SetupFileTest)
#include "tst_setupfile.moc"
