/*
 * Runs small JavaScript files through LiveJSScript against a fixed capture of two channels and
 * checks what comes back: plain values from call(), table rows from callForRows(), problems found
 * while loading, and reloads after a save. The engine, the data set and the script's directory are
 * built anew for each row, so no script state passes from one row to the next. Tests that save the
 * file again wait with the QTRY macros, which run the event loop while they poll. Endless scripts
 * are stopped by a time limit, and the tests then evaluate something simple to show that the
 * engine is usable again.
 */
#include "CapturePayload.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "DebugLog.h"
#include "LiveJSScript.h"
#include "Protocol.h"
#include "ScriptWatchdog.h"

#include <QFile>
#include <QJSEngine>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <memory>

using CapturePayload::analogFrames;
using CapturePayload::descriptor;

namespace {

// Long enough for a loaded machine to deliver file notifications and interruptions.
constexpr int WaitMs = 20000;

// The counter is a global variable of the script, so a test can read from the engine how often the
// function was entered. It goes up before the loop starts and therefore counts calls that never
// return.
const char* const LoopingFunction = "var entered = 0;\n"
                                    "(function (set) { entered += 1; while (true) {} })\n";

// True only if the file opened and took every byte. The destructor flushes and closes the file on
// return, so a script can be loaded from it right after the call.
bool writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The way many editors save: write a new file beside the old one and rename it over the old one.
bool replaceByRename(const QString& path, const QByteArray& text) {
    // In the same directory, so the rename stays within one file system.
    const QString temporary = path + QStringLiteral(".new");
    // std::rename() is used because QFile::rename() refuses a target that exists. It takes raw
    // bytes, hence encodeName() for both paths. The path then names a different file from the one
    // that was there before.
    return writeFile(temporary, text) && std::rename(QFile::encodeName(temporary).constData(),
                                                     QFile::encodeName(path).constData()) == 0;
}

// The way other editors save: delete the file, then write it anew.
bool deleteAndRewrite(const QString& path, const QByteArray& text) {
    // For a moment no file exists at the path, so whoever watches it has to cope with the file
    // going away and coming back.
    return QFile::remove(path) && writeFile(path, text);
}

using SaveFunction = bool (*)(const QString&, const QByteArray&);

// The number tells which version of the file is loaded: returning(7) gives "(function () { return
// 7; })", and a call then returns 7.
QByteArray returning(int value) {
    return QByteArrayLiteral("(function () { return ") + QByteArray::number(value) +
           QByteArrayLiteral("; })\n");
}

} // namespace

// Lets the function pointer be kept in a test data column.
Q_DECLARE_METATYPE(SaveFunction)

class TestLiveJSScript : public QObject {
    Q_OBJECT

private slots:
    void resultsAreReadAsRows_data();
    void resultsAreReadAsRows();
    void hostileResultsAreCapped_data();
    void hostileResultsAreCapped();
    void resultsThatNeverFinishAreInterrupted_data();
    void resultsThatNeverFinishAreInterrupted();
    // QtTest knows init() and cleanup() by name and runs them around each row of each test, not as
    // tests.
    void init();
    void cleanup();

    void callResults_data();
    void callResults();
    void thrownValuesComeBackAsErrors_data();
    void thrownValuesComeBackAsErrors();
    void failedLoads_data();
    void failedLoads();
    void loadProblems_data();
    void loadProblems();
    void syntaxErrorThenFixReloads();
    void replacedFileStaysWatched_data();
    void replacedFileStaysWatched();
    void endlessCallIsInterrupted();
    void endlessLoadIsInterrupted();
    void watchdogLeavesQuickRunsAlone();

private:
    QString scriptPath() const;
    QString jsonOf(const QJSValue& value);

    std::unique_ptr<QTemporaryDir> directory;
    std::unique_ptr<QJSEngine> engine;
    std::unique_ptr<DataConverter> converter;
    std::unique_ptr<DataSet> dataSet;
    // Wraps dataSet for the scripts and belongs to the current engine, so init() makes a new one
    // for every row.
    QJSValue dataSetValue;
};

void TestLiveJSScript::init() {
    directory = std::make_unique<QTemporaryDir>();
    QVERIFY(directory->isValid());
    engine = std::make_unique<QJSEngine>();
    // Codes from 0 to 4096 map to 0 to 3.3 V, so the code 2048 is 1.65 V.
    converter = std::make_unique<DataConverter>(0, 4096, 0.0f, 3.3f);
    dataSet = std::make_unique<DataSet>(2, 1.0);
    // Two analog channels, two samples each; stacked, so channel 2 is plotted 4 V higher.
    const auto transfer = CapturePayload::transfer(QByteArray(1, 1) + descriptor(2, 2, 0) +
                                                   analogFrames({{4096, 0}, {2048, 1024}}));
    // The transfer lives only until init() returns, while the converter is kept as long as the
    // data set.
    dataSet->dataInput(transfer.get(), converter.get());
    dataSetValue = engine->newQObject(dataSet.get());
}

// The order matters: the script value goes before the engine it belongs to, the engine before the
// data set its scripts can reach, and the data set before the converter it was filled with. The
// directory goes last and deletes the script file with it.
void TestLiveJSScript::cleanup() {
    dataSetValue = QJSValue();
    engine.reset();
    dataSet.reset();
    converter.reset();
    directory.reset();
}

QString TestLiveJSScript::scriptPath() const {
    return directory->filePath(QStringLiteral("script.js"));
}

// Evaluating "JSON.stringify" yields the function itself, which is then called with the value. For
// undefined it returns undefined, which toString() turns into the bare text undefined; a string
// would come back in quotes.
QString TestLiveJSScript::jsonOf(const QJSValue& value) {
    return engine->evaluate(QStringLiteral("JSON.stringify")).call({value}).toString();
}

void TestLiveJSScript::callResults_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("lastResult");

    QTest::newRow("two rows") << QByteArray("(function (set) {\n"
                                            "  return [{name: 'a', value: 1},\n"
                                            "          {name: 'streams', value: set.length()}];\n"
                                            "})\n")
                              << 1 << R"([{"name":"a","value":1},{"name":"streams","value":2}])";
    QTest::newRow("empty array") << QByteArray("(function (set) { return []; })") << 1 << "[]";
    // A function declaration gives the script no value of its own, so there is nothing to call and
    // the result is undefined, without an error.
    QTest::newRow("named function only")
        << QByteArray("function process(set) { return [{name: 'a', value: 1}]; }") << 1
        << "undefined";
    // Channel 2 starts with code 2048, which is 1.65 V or 1650 after scaling. With the 4 V that
    // stack its trace it would be 5650. Rounding keeps floating point digits out of the text.
    QTest::newRow("voltage without display offset")
        << QByteArray("(function (set) {\n"
                      "  return Math.round(set.getData(1).getDoubleValue(0) * 1000);\n"
                      "})")
        << 1 << "1650";
    // Streams and samples both have the indexes 0 and 1, so 2 and -1 lie just outside at either
    // end. A stream outside is null, a sample outside is NaN.
    QTest::newRow("outside the streams and samples")
        << QByteArray("(function (set) {\n"
                      "  return [set.getData(2) === null, set.getData(-1) === null,\n"
                      "          isNaN(set.getData(0).getDoubleValue(2)),\n"
                      "          isNaN(set.getData(0).getDoubleValue(-1))];\n"
                      "})")
        << 1 << "[true,true,true,true]";
    QTest::newRow("x axis as numbers")
        << QByteArray("(function (set) { var x = set.getXAxis(); return [x.length, x[1]]; })") << 1
        << "[2,1]";
    // The outer code runs once, when the file is loaded. Three calls count up to 3, which they
    // could not if each call evaluated the file again.
    QTest::newRow("state kept between calls")
        << QByteArray("var calls = 0;\n(function () { calls += 1; return calls; })") << 3 << "3";
}

void TestLiveJSScript::callResults() {
    QFETCH(QByteArray, source);
    QFETCH(int, calls);
    QFETCH(QString, lastResult);
    QVERIFY(writeFile(scriptPath(), source));
    // Created before the script so that it catches what the constructor logs.
    DebugLog log;

    LiveJSScript script(engine.get(), scriptPath());
    QJSValue result;
    for (int i = 0; i < calls; ++i) {
        result = script.call({dataSetValue});
    }

    QVERIFY(script.isValid());
    // Compares the whole log, so neither the load nor the calls may log anything more.
    QCOMPARE(log.lines(), QStringList{"JS Script refreshed"});
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QCOMPARE(jsonOf(result), lastResult);
}

using Rows = QList<QPair<QString, QString>>;

void TestLiveJSScript::resultsAreReadAsRows_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<int>("errorLine");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("refusedType");

    // Names and values are read as text: the number 2 becomes "2", and a missing value becomes
    // "undefined".
    QTest::newRow("two rows") << QByteArray("(function (set) { return [{name: 'n', value: "
                                            "set.length()}, {name: 'b'}]; })")
                              << int(ScriptRows::Rows) << Rows{{"n", "2"}, {"b", "undefined"}} << 0
                              << QString() << QString();
    // Entries without properties still give a row each, and reading them is not an error, even for
    // null.
    QTest::newRow("rows that are not objects")
        << QByteArray("(function () { return [null, 7]; })") << int(ScriptRows::Rows)
        << Rows{{"undefined", "undefined"}, {"undefined", "undefined"}} << 0 << QString()
        << QString();
    // A length property is not enough: only an array is read as rows.
    QTest::newRow("not an array") << QByteArray("(function () { return {length: 3}; })")
                                  << int(ScriptRows::Refused) << Rows{} << 0 << QString()
                                  << "object";
    QTest::newRow("a number") << QByteArray("(function () { return 42; })")
                              << int(ScriptRows::Refused) << Rows{} << 0 << QString() << "number";
    // Reported as "null", although typeof would say "object" in JavaScript.
    QTest::newRow("null") << QByteArray("(function () { return null; })")
                          << int(ScriptRows::Refused) << Rows{} << 0 << QString() << "null";
    QTest::newRow("nothing returned") << QByteArray("(function () { })") << int(ScriptRows::Refused)
                                      << Rows{} << 0 << QString() << "undefined";
    QTest::newRow("Error on line 2")
        << QByteArray("(function () {\n  throw new Error('broken');\n})") << int(ScriptRows::Thrown)
        << Rows{} << 2 << "Error: broken" << QString();
    // The value 5 is no Error object and carries no line, so the line is 0 and the text gets the
    // "Error: " prefix.
    QTest::newRow("a plain value")
        << QByteArray("(function () { throw 5; })") << int(ScriptRows::Thrown) << Rows{} << 0
        << "Error: 5" << QString();
    // The getter runs while the result is being read, after the function has returned. The outcome
    // is still Thrown, and no partly read rows are handed over.
    QTest::newRow("a getter that throws")
        << QByteArray("(function () { return [{get name() { throw new RangeError('no'); }}]; })")
        << int(ScriptRows::Thrown) << Rows{} << 1 << "RangeError: no" << QString();
}

void TestLiveJSScript::resultsAreReadAsRows() {
    QFETCH(QByteArray, source);
    QFETCH(Rows, rows);
    QVERIFY(writeFile(scriptPath(), source));
    LiveJSScript script(engine.get(), scriptPath());

    const ScriptRows result = script.callForRows({dataSetValue});

    // QTEST compares with the column of the given name. The outcome is cast because that column
    // holds an int.
    QTEST(int(result.outcome), "outcome");
    QCOMPARE(result.rows, rows);
    QTEST(result.errorLine, "errorLine");
    QTEST(result.errorText, "errorText");
    QTEST(result.refusedType, "refusedType");
    QVERIFY(!result.textCut);
}

void TestLiveJSScript::hostileResultsAreCapped_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<qint64>("offered");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<bool>("textCut");

    // The array has one real entry and a length of 100,000,000. The full length is reported as
    // offered, but only MaximumRows rows are read.
    QTest::newRow("a hundred million rows claimed")
        << QByteArray(
               "(function () { var a = [{name: 'x', value: 1}]; a.length = 1e8; return a; })")
        << qint64(100000000) << LiveJSScript::MaximumRows << 1 << false;
    // Doubling one character 26 times gives 67,108,864 characters. The row is kept, its text is
    // cut to MaximumText, and textCut says so.
    QTest::newRow("a name of 2^26 characters")
        << QByteArray("(function () { var s = 'x'; for (var i = 0; i < 26; ++i) s += s;"
                      " return [{name: s, value: s}]; })")
        << qint64(1) << 1 << LiveJSScript::MaximumText << true;
}

// What the table takes is bounded, whatever the script returns.
void TestLiveJSScript::hostileResultsAreCapped() {
    QFETCH(QByteArray, source);
    QFETCH(int, nameLength);
    QVERIFY(writeFile(scriptPath(), source));
    LiveJSScript script(engine.get(), scriptPath());

    const ScriptRows result = script.callForRows({dataSetValue});

    QCOMPARE(int(result.outcome), int(ScriptRows::Rows));
    QTEST(result.offered, "offered");
    QTEST(int(result.rows.size()), "rows");
    // first() needs at least one row; the check of the row count above returns from the test
    // before this line if there are too few.
    QCOMPARE(result.rows.first().first.size(), nameLength);
    QTEST(result.textCut, "textCut");
}

// Each row hides its loop where it is reached only after the function has ended: in a getter, in a
// conversion to text, in the array's length or in the thrown error's text.
void TestLiveJSScript::resultsThatNeverFinishAreInterrupted_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::newRow("a name getter")
        << QByteArray("(function () { return [{get name() { while (true) {} }, value: 1}]; })");
    QTest::newRow("a value's text") << QByteArray(
        "(function () { return [{name: 'x', value: {toString: function () { while (true) {} }}}]; "
        "})");
    // The proxy's get function runs for every property that is read. It loops for the length alone
    // and passes the other keys on to the real array.
    QTest::newRow("an array's length")
        << QByteArray("(function () { return new Proxy([], {get: function (t, k) {"
                      " if (k === 'length') { while (true) {} } return t[k]; }}); })");
    QTest::newRow("a thrown error's text")
        << QByteArray("(function () { var e = new Error('x');"
                      " e.toString = function () { while (true) {} }; throw e; })");
}

// The script's own code in its result runs under the same time limit as the script.
void TestLiveJSScript::resultsThatNeverFinishAreInterrupted() {
    QFETCH(QByteArray, source);
    QVERIFY(writeFile(scriptPath(), source));
    LiveJSScript script(engine.get(), scriptPath());
    // Created after the script, so it holds only what the call logs and not the message of the
    // load.
    DebugLog log;

    const ScriptRows result = script.callForRows({dataSetValue});

    QCOMPARE(int(result.outcome), int(ScriptRows::Interrupted));
    // An interrupted script counts as not valid, unlike one that threw an exception.
    QVERIFY(!script.isValid());
    QCOMPARE(log.count("JS Script interrupted"), 1);
    // An engine still marked as interrupted would give an error here instead of 2.
    QCOMPARE(engine->evaluate("1 + 1").toInt(), 2);
}

void TestLiveJSScript::thrownValuesComeBackAsErrors_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("lineNumber");
    QTest::addColumn<QString>("text");

    QTest::newRow("Error on line 3") << QByteArray("(function (set) {\n"
                                                   "  var n = set.length();\n"
                                                   "  throw new Error('broken ' + n);\n"
                                                   "})\n")
                                     << 3 << "Error: broken 2";
    // The expected text stops at "0x" because the object's address differs from run to run; the
    // test compares only the beginning.
    QTest::newRow("calling what is not there")
        << QByteArray("(function (set) {\n  return set.nothing();\n})\n") << 2
        << "TypeError: Property 'nothing' of object DataSet(0x";
    // A thrown plain value has no line of its own.
    QTest::newRow("a plain value")
        << QByteArray("(function () {\n  throw 5;\n})\n") << 0 << "Error: 5";
    QTest::newRow("a string") << QByteArray("(function () { throw 'no signal'; })") << 0
                              << "Error: no signal";
}

void TestLiveJSScript::thrownValuesComeBackAsErrors() {
    QFETCH(QByteArray, source);
    QFETCH(int, lineNumber);
    QFETCH(QString, text);
    QVERIFY(writeFile(scriptPath(), source));
    LiveJSScript script(engine.get(), scriptPath());

    const QJSValue result = script.call({dataSetValue});

    // call() hands the exception back as an error value, with the line number as a property, so
    // the caller has to look at isError().
    QVERIFY(result.isError());
    QCOMPARE(result.property("lineNumber").toInt(), lineNumber);
    QVERIFY2(result.toString().startsWith(text), qPrintable(result.toString()));
    // An exception in one call does not stop the next one.
    QVERIFY(script.isValid());
    QVERIFY(script.call({dataSetValue}).isError());
}

// Covers the ways a file can fail before there is a function to call. The texts are only
// beginnings, since the test compares with startsWith().
void TestLiveJSScript::failedLoads_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("problem");

    QTest::newRow("missing file") << false << QByteArray() << "File not opened"
                                  << "The script file cannot be opened: ";
    QTest::newRow("syntax error") << true << QByteArray("(function (set) {\n  return [;\n})")
                                  << "SyntaxError: "
                                  << "Script not loaded, line 2: SyntaxError: ";
    // The second line throws, so the function on the third line is never reached and the script
    // has nothing to call.
    QTest::newRow("exception while loading")
        << true << QByteArray("var a = 1;\nundefinedName.call();\n(function () { return 1; })")
        << "ReferenceError: undefinedName is not defined"
        << "Script not loaded, line 2: ReferenceError: undefinedName is not defined";
    // Reading the error's text runs the script's own code, under the same time limit.
    QTest::newRow("an error whose text never ends")
        << true
        << QByteArray("var e = new Error('x');\n"
                      "e.toString = function () { while (true) {} };\n"
                      "throw e;\n")
        << "JS Script interrupted"
        << "Interrupted: the script ran longer than 1 s. It runs again when its file is saved.";
}

void TestLiveJSScript::failedLoads() {
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, source);
    QFETCH(QString, logged);
    // Without this step the new directory is empty and the path names no file.
    if (fileExists) {
        QVERIFY(writeFile(scriptPath(), source));
    }
    DebugLog log;

    LiveJSScript script(engine.get(), scriptPath());

    QVERIFY(!script.isValid());
    // A failed load logs two lines: the same "refreshed" message as a good load, then the reason.
    QCOMPARE(log.lines().size(), 2);
    QCOMPARE(log.lines().at(0), QStringLiteral("JS Script refreshed"));
    QVERIFY2(log.lines().at(1).startsWith(logged), qPrintable(log.lines().at(1)));
    QFETCH(QString, problem);
    QVERIFY2(script.problem().startsWith(problem), qPrintable(script.problem()));
    // Calling a script that did not load gives undefined, not an error value, so a caller has to
    // ask problem() for the reason.
    const QJSValue result = script.call({dataSetValue});
    QVERIFY(result.isUndefined());
}

// isValid() and problem() answer different questions. A file that runs to its end but leaves no
// function is valid and still has a problem text.
void TestLiveJSScript::loadProblems_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("problem");

    QTest::newRow("a function") << returning(1) << true << QString();
    QTest::newRow("only a named function")
        << QByteArray("function measure(set) { return []; }") << true
        << "The script file does not end in a function expression: nothing is called.";
    QTest::newRow("a number") << QByteArray("42") << true
                              << "The script file does not end in a function expression: "
                                 "nothing is called.";
    // The error's text is the script's own: it comes on one line and cut to the cells' limit.
    QTest::newRow("a long message on many lines")
        << QByteArray("throw new Error('a\\nb' + 'x'.repeat(100000));") << false
        << QStringLiteral("Script not loaded, line 1: Error: a b") +
               QString(LiveJSScript::MaximumText - 11, QLatin1Char('x')) + QChar(0x2026);
}

void TestLiveJSScript::loadProblems() {
    QFETCH(QByteArray, source);
    QVERIFY(writeFile(scriptPath(), source));
    LiveJSScript script(engine.get(), scriptPath());
    QTEST(script.isValid(), "valid");
    QTEST(script.problem(), "problem");
}

// Goes from broken to working and back to broken with one script object, so a file that failed to
// load has to stay watched.
void TestLiveJSScript::syntaxErrorThenFixReloads() {
    QVERIFY(writeFile(scriptPath(), "(function () { return [; })"));
    LiveJSScript script(engine.get(), scriptPath());
    QVERIFY(!script.isValid());
    QVERIFY(!script.problem().isEmpty());
    // Created after the constructor, so it counts reloads only and not the first load.
    QSignalSpy loads(&script, &LiveJSScript::loaded);

    QVERIFY(writeFile(scriptPath(), returning(7)));

    QTRY_VERIFY_WITH_TIMEOUT(script.isValid(), WaitMs);
    // At least one, not exactly one: truncating and writing a file can be reported as more than
    // one change.
    QVERIFY(loads.size() >= 1);
    QCOMPARE(script.problem(), QString());
    QCOMPARE(script.call({dataSetValue}).toInt(), 7);

    QVERIFY(writeFile(scriptPath(), "(function () { return [; })"));
    QTRY_VERIFY_WITH_TIMEOUT(!script.isValid(), WaitMs);
    // The function loaded before is not kept when a later save is broken.
    QVERIFY(script.call({dataSetValue}).isUndefined());
}

void TestLiveJSScript::replacedFileStaysWatched_data() {
    QTest::addColumn<SaveFunction>("save");

    QTest::newRow("renamed over the old file") << &replaceByRename;
    QTest::newRow("deleted and written anew") << &deleteAndRewrite;
}

void TestLiveJSScript::replacedFileStaysWatched() {
    QFETCH(SaveFunction, save);
    QVERIFY(writeFile(scriptPath(), returning(1)));
    LiveJSScript script(engine.get(), scriptPath());
    QCOMPARE(script.call({dataSetValue}).toInt(), 1);

    // Twice: the second save only reloads if the replaced file is watched again.
    for (int value : {2, 3}) {
        QVERIFY(save(scriptPath(), returning(value)));
        // Each poll calls the script anew. While the file is gone or not yet reloaded the result
        // differs from the value, and the polling goes on until the new version answers.
        QTRY_COMPARE_WITH_TIMEOUT(script.call({dataSetValue}).toInt(), value, WaitMs);
    }
}

void TestLiveJSScript::endlessCallIsInterrupted() {
    QVERIFY(writeFile(scriptPath(), LoopingFunction));
    LiveJSScript script(engine.get(), scriptPath());
    QVERIFY(script.isValid());
    DebugLog log;

    const QJSValue result = script.call({dataSetValue});

    QVERIFY(result.isUndefined());
    QCOMPARE(log.count("JS Script interrupted"), 1);
    QVERIFY(!script.isValid());
    // Not called again until the file changes.
    QVERIFY(script.call({dataSetValue}).isUndefined());
    // Still 1 after two calls, so the second call returned without entering the function.
    QCOMPARE(engine->globalObject().property("entered").toInt(), 1);
    // The engine works again.
    QCOMPARE(engine->evaluate("6 * 7").toInt(), 42);

    // Saving the file is enough to bring the same script object back after an interruption.
    QVERIFY(writeFile(scriptPath(), returning(5)));
    QTRY_COMPARE_WITH_TIMEOUT(script.call({dataSetValue}).toInt(), 5, WaitMs);
}

// Here the endless code is the file's outer code, so the constructor itself runs until the time
// limit and has to return with the script not valid.
void TestLiveJSScript::endlessLoadIsInterrupted() {
    QVERIFY(writeFile(scriptPath(), "var turns = 0;\nwhile (true) { turns += 1; }\n"));
    DebugLog log;

    LiveJSScript script(engine.get(), scriptPath());

    QVERIFY(!script.isValid());
    QCOMPARE(log.count("JS Script interrupted"), 1);
    // The text names the limit of 1 s, so a change of the limit also means changing this text and
    // the one in failedLoads_data().
    QCOMPARE(script.problem(),
             QStringLiteral("Interrupted: the script ran longer than 1 s. It runs again when its "
                            "file is saved."));
    QVERIFY(script.call({dataSetValue}).isUndefined());
    QCOMPARE(engine->evaluate("6 * 7").toInt(), 42);
}

// A run that ends in time is never interrupted afterwards. The quick run's deadline passes while
// a second watchdog's endless run is still going, so an interruption that came late would end
// that run a second before the second watchdog fires. The limit leaves a loaded machine ample
// time for the quick run.
void TestLiveJSScript::watchdogLeavesQuickRunsAlone() {
    // Counted from its own arm(), the quick limit passes about 2 s into the test, while the
    // endless run goes on to about 3 s. A late interruption at 2 s would therefore end that run
    // early.
    constexpr std::chrono::milliseconds limit{2000};
    constexpr std::chrono::milliseconds laterLimit{3000};
    ScriptWatchdog quickWatch(engine.get(), limit);
    quickWatch.arm();
    const QJSValue quick = engine->evaluate("1 + 1");
    // disarm() tells whether this watchdog interrupted the run. quickWatch itself lives on to the
    // end of the test, past its deadline.
    QVERIFY(!quickWatch.disarm());
    QCOMPARE(quick.toInt(), 2);

    ScriptWatchdog endlessWatch(engine.get(), laterLimit);
    endlessWatch.arm();
    const QJSValue endless = engine->evaluate("while (true) {}");
    QVERIFY(endless.isError());
    // True only if the second watchdog did the interrupting; had the first one ended the loop,
    // this would be false.
    QVERIFY(endlessWatch.disarm());
    QCOMPARE(engine->evaluate("3 + 3").toInt(), 6);
}

// A QCoreApplication is enough: file notifications and the QTRY waits need an event loop but no
// windows.
QTEST_GUILESS_MAIN(TestLiveJSScript)
#include "tst_livejsscript.moc"
