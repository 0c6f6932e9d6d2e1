/*
 * Runs scripts in the oscilloscope window through a memory port and checks the line that reports
 * their problems. A test writes a script into a temporary directory, picks it through an answered
 * file dialog, switches scripts on with the checkbox and feeds captures, which make the window
 * call the script's function. Problems of the file itself show as soon as it is chosen, problems
 * of the call after a capture. The window and the directory are made anew around a test, so no
 * script state passes from one to the next.
 */
#include "ButtonHit.h"
#include "FileAnswers.h"
#include "ScopeOnMemoryPort.h"
#include "ScopeWidget.h"
#include "TestStep.h"
#include "WidgetFinder.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Long enough for a loaded machine to deliver file notifications.
constexpr int WaitMs = 20000;
// Expected both for a loop that runs while the file loads and for one inside the called function.
const QString Interrupted = QStringLiteral(
    "Interrupted: the script ran longer than 1 s. It runs again when its file is saved.");
// A script ending in a function declaration yields no value in JavaScript; the parentheses around
// the functions in the other rows make them expressions.
const QString NoFunction =
    QStringLiteral("The script file does not end in a function expression: nothing is called.");

// The example script of a help page: the text of its one preformatted block.
QByteArray helpExample(const QString& page) {
    // The page is a Qt resource path. A page that cannot be opened gives an empty array, which the
    // calling test turns into a failure naming the page.
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    const QString html = QString::fromUtf8(file.readAll());
    // The scripts' section holds one example; other sections may show files of their own.
    const int section = html.indexOf(QLatin1String("<a name=\"skript\">"));
    // A search that finds nothing gives -1, and indexOf counts a negative start from the end of
    // the text, so these positions mean something only after the check below.
    const int nextSection = html.indexOf(QLatin1String("<h2>"), section);
    const int start = html.indexOf(QLatin1String("<pre>"), section);
    const int end = html.indexOf(QLatin1String("</pre>"), start);
    // Accepts exactly one block between the section's anchor and the next heading. The backward
    // search from the heading must meet the same block as the forward search; without a following
    // heading, nextSection is -1 and the search starts at the end of the page.
    if (section < 0 || start < 0 || end < 0 || (nextSection >= 0 && end > nextSection) ||
        html.lastIndexOf(QLatin1String("<pre>"), nextSection) != start) {
        return QByteArray();
    }
    // The 5 skips the opening tag itself: with start 100 and end 150 the code is the 45 characters
    // from 105.
    QString code = html.mid(start + 5, end - start - 5);
    // The ampersand comes last: replaced first, an escaped "&amp;lt;" would turn into "&lt;" and
    // then wrongly into "<".
    code.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return code.toUtf8();
}

// False if the file cannot be opened or takes fewer bytes than given. The file is closed on
// return, so the window reads what was written.
bool writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

// The line under the script's results table: the last problem of the script's load or call, until
// a load or a call goes right.
class TestScopeScript : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one named like it plus "_data" and runs it once per row, with
    // init() and cleanup() around each row.
    void problemUnderTheTable_data();
    void problemUnderTheTable();
    void fileThatCannotBeOpened();
    void nextGoodCallClearsTheProblem();
    void savingTheFixedFileClearsTheProblem();
    void scriptTextIsShownAsPlainText();
    void helpExampleRuns_data();
    void helpExampleRuns();

private:
    void capture();
    void chooseScript(const QString& path);
    void enableScript();
    // Looked up anew at each call. init() has checked that the label exists, so the tests use the
    // result without a check of their own.
    QLabel* problem() const { return scope->findChild<QLabel*>("scriptProblem"); }

    std::unique_ptr<QTemporaryDir> directory;
    QString scriptPath;
    std::unique_ptr<ScopeOnMemoryPort> bench;
    // Borrowed from bench, which owns the window; valid between init() and cleanup().
    ScopeWidget* scope = nullptr;
};

void TestScopeScript::init() {
    directory = std::make_unique<QTemporaryDir>();
    QVERIFY(directory->isValid());
    // Only the name is made here; a test that needs the file writes it.
    scriptPath = directory->filePath("script.js");
    bench = std::make_unique<ScopeOnMemoryPort>();
    scope = bench->scope.get();
    QVERIFY(problem());
    // isHidden() tells whether the label itself is hidden, which does not depend on its window
    // being on screen as isVisible() does.
    QVERIFY(problem()->isHidden());
    QCOMPARE(problem()->textFormat(), Qt::PlainText);
}

// The window goes before the directory that holds its script file, and the borrowed pointer is
// dropped before its owner.
void TestScopeScript::cleanup() {
    scope = nullptr;
    bench.reset();
    directory.reset();
}

// One stream of 16 equal samples. The expected texts count on the single stream: set.length() is 1
// and stream 5 does not exist.
void TestScopeScript::capture() {
    bench->capture(ScopeOnMemoryPort::analogPayload({QVector<int>(16, 2048)}));
}

// The answer is queued before the action is triggered. The counts then show that exactly one file
// dialog was asked for and that it got its answer.
void TestScopeScript::chooseScript(const QString& path) {
    FileAnswers files;
    files.choose(path);
    scope->findChild<QAction*>("scriptAction")->trigger();
    QCOMPARE(files.count(), 1);
    QCOMPARE(files.unanswered(), 0);
}

// The click toggles, so the box has to be off beforehand; the last check catches one that was on
// already.
void TestScopeScript::enableScript() {
    auto* box = WidgetFinder::checkBox(scope, "Enable JS");
    QVERIFY(box);
    clickButton(box);
    QVERIFY(box->isChecked());
}

// The expected texts are compared as beginnings, so the rows that stop after "SyntaxError: " or
// "TypeError: " leave the rest of the engine's wording open.
void TestScopeScript::problemUnderTheTable_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("problem");

    // The comma between the two properties is missing on the third line of the file; lines count
    // from 1.
    QTest::newRow("syntax error on line 3") << QByteArray("var limit = 2;\n"
                                                          "(function (set) {\n"
                                                          "  return [{name: 'a' value: 1}];\n"
                                                          "})\n")
                                            << "Script not loaded, line 3: SyntaxError: ";
    QTest::newRow("exception while loading, line 2")
        << QByteArray("var scale = 1;\nscale = missing.factor;\n(function (set) { return []; })")
        << "Script not loaded, line 2: ReferenceError: missing is not defined";
    QTest::newRow("endless loop while loading")
        << QByteArray("while (true) {}\n(function (set) { return []; })") << Interrupted;
    QTest::newRow("only a named function")
        << QByteArray("function measure(set) { return []; }") << NoFunction;
    QTest::newRow("uncaught exception on line 3")
        << QByteArray("(function (set) {\n"
                      "  var streams = set.length();\n"
                      "  throw new Error('no trigger on ' + streams);\n"
                      "})")
        << "Uncaught exception at line 3: Error: no trigger on 1";
    // A thrown string is not an Error object and carries no position, so the message has no line
    // number.
    QTest::newRow("a thrown value has no line")
        << QByteArray("(function (set) { throw 'too few samples'; })")
        << "Uncaught exception: Error: too few samples";
    QTest::newRow("a call on a missing stream")
        << QByteArray(
               "(function (set) {\n  return [{name: 'v', value: set.getData(5).length()}];\n})")
        << "Uncaught exception at line 2: TypeError: ";
    QTest::newRow("endless loop in the call")
        << QByteArray("(function (set) { while (true) {} })") << Interrupted;
    QTest::newRow("a number") << QByteArray("(function (set) { return 42; })")
                              << "The result was a number, not an array of {name, value} "
                                 "objects: the table is unchanged.";
    QTest::newRow("nothing returned")
        << QByteArray("(function (set) { var x = set.length(); })")
        << "The result was undefined, not an array of {name, value} objects: the table is "
           "unchanged.";
    QTest::newRow("an object") << QByteArray("(function (set) { return {name: 'a', value: 1}; })")
                               << "The result was an object, not an array of {name, value} "
                                  "objects: the table is unchanged.";
}

// Each problem shows under the table after a capture, and the table keeps what it had.
void TestScopeScript::problemUnderTheTable() {
    QFETCH(QByteArray, source);
    // This local hides the member function problem(), hence the this-> in the checks below.
    QFETCH(QString, problem);
    auto* table = scope->findChild<QTableWidget*>("scriptResults");
    // A row put in beforehand shows whether a failed load or call leaves the table's contents
    // alone.
    table->setRowCount(1);
    table->setItem(0, 0, new QTableWidgetItem("kept"));
    QVERIFY(writeFile(scriptPath, source));
    STEP(chooseScript(scriptPath));
    STEP(enableScript());

    capture();

    QVERIFY2(this->problem()->text().startsWith(problem), qPrintable(this->problem()->text()));
    QVERIFY(!this->problem()->isHidden());
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("kept"));
}

// The problem shows on choosing the file, with the script not enabled and no capture made.
void TestScopeScript::fileThatCannotBeOpened() {
    const QString missing = directory->filePath("gone.js");
    STEP(chooseScript(missing));
    QCOMPARE(problem()->text(), "The script file cannot be opened: " + missing);
    QVERIFY(!problem()->isHidden());
}

void TestScopeScript::nextGoodCallClearsTheProblem() {
    QVERIFY(writeFile(scriptPath, "var calls = 0;\n"
                                  "(function (set) {\n"
                                  "  calls += 1;\n"
                                  "  if (calls == 1) throw new Error('first');\n"
                                  "  if (calls == 2) return 'two';\n"
                                  "  return [{name: 'calls', value: calls}];\n"
                                  "})\n"));
    STEP(chooseScript(scriptPath));
    STEP(enableScript());
    // Enabling alone must not call the function, or the first call's error would show here.
    QVERIFY(problem()->isHidden());

    capture();
    QCOMPARE(problem()->text(), QStringLiteral("Uncaught exception at line 4: Error: first"));
    capture();
    QCOMPARE(problem()->text(), QStringLiteral("The result was a string, not an array of {name, "
                                               "value} objects: the table is unchanged."));
    capture();
    QCOMPARE(problem()->text(), QString());
    QVERIFY(problem()->isHidden());
    // A 3 proves that the failed calls counted and that the script was not loaded again between
    // captures.
    QCOMPARE(scope->findChild<QTableWidget*>("scriptResults")->item(0, 1)->text(),
             QStringLiteral("3"));
}

// A problem of the file goes once the file is saved right, even before the next capture.
void TestScopeScript::savingTheFixedFileClearsTheProblem() {
    QVERIFY(writeFile(scriptPath, "(function (set) { return [; })"));
    STEP(chooseScript(scriptPath));
    QVERIFY(problem()->text().startsWith("Script not loaded, line 1: SyntaxError: "));

    // Nothing is chosen or captured after this: the window has to notice the changed file by
    // itself, which needs the event loop that the wait below runs.
    QVERIFY(writeFile(scriptPath, "(function (set) { return []; })"));

    QTRY_VERIFY_WITH_TIMEOUT(problem()->isHidden(), WaitMs);
    QCOMPARE(problem()->text(), QString());
}

void TestScopeScript::scriptTextIsShownAsPlainText() {
    // The script's message holds tags, a line break and 5000 more letters. The label must show the
    // tags literally, the break as a space and the whole cut to fewer than 300 characters.
    QVERIFY(writeFile(scriptPath,
                      "(function (set) { throw new Error('<b>bold</b>\\n<a href=\"x\">link</a>' +"
                      " 'y'.repeat(5000)); })"));
    STEP(chooseScript(scriptPath));
    STEP(enableScript());

    capture();

    const QString text = problem()->text();
    QVERIFY2(text.startsWith(
                 "Uncaught exception at line 1: Error: <b>bold</b> <a href=\"x\">link</a>yyy"),
             qPrintable(text));
    QVERIFY2(text.size() < 300, qPrintable(QString::number(text.size())));
    QCOMPARE(problem()->textFormat(), Qt::PlainText);
}

void TestScopeScript::helpExampleRuns_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("Czech") << ":/help/help.html";
    QTest::newRow("English") << ":/help/help_en.html";
}

// The help's example does what the help says, on two captures of two channels.
void TestScopeScript::helpExampleRuns() {
    QFETCH(QString, page);
    const QByteArray example = helpExample(page);
    QVERIFY2(!example.isEmpty(), qPrintable(page));
    QVERIFY(writeFile(scriptPath, example));
    STEP(chooseScript(scriptPath));
    STEP(enableScript());
    auto* table = scope->findChild<QTableWidget*>("scriptResults");

    for (int i = 0; i < 2; ++i) {
        QVector<int> square(100);
        for (int s = 0; s < square.size(); ++s) {
            // Ten samples a period, half at 0 and half at 4096, give stream 1 the full 3.3 V
            // swing; the constant stream 2 has none.
            square[s] = s % 10 < 5 ? 0 : 4096;
        }
        bench->capture(ScopeOnMemoryPort::analogPayload({square, QVector<int>(100, 1024)}));
    }

    QVERIFY2(problem()->isHidden(), qPrintable(problem()->text()));
    QStringList rows;
    // Name and value are joined row by row, so one comparison covers the texts, their order and
    // the number of rows.
    for (int row = 0; row < table->rowCount(); ++row) {
        rows.append(table->item(row, 0)->text() + "=" + table->item(row, 1)->text());
    }
    // The sample rate is 1 kHz: 100 samples span 99 ms.
    QCOMPARE(rows, (QStringList{"Captures=2", "Stream 1 Vpp=3.300 V", "Stream 2 Vpp=0.000 V",
                                "Length=99.0 ms"}));
}

QTEST_MAIN(TestScopeScript)
#include "tst_scopescript.moc"
