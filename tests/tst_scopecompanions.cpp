/*
 * Drives a ScopeWidget with captures and checks what reaches its companions: the voltage recorder,
 * the spectrum window and the user's script with its results table. Bytes go from the MemoryDevice
 * through Protocol to the widget, and init builds that chain afresh for each test. Measuring,
 * recording and script calls are finished when capture returns, so tests compare them at once.
 * Drawing and the reloading of a changed script file need the event loop, and those tests wait
 * with QTRY. A script runs only after it was chosen and then enabled, so chooseScript comes before
 * enableScript.
 */
#include "ButtonHit.h"
#include "CapturePayload.h"
#include "DataConverter.h"
#include "DebugLog.h"
#include "ExtendedPlot.h"
#include "FileAnswers.h"
#include "GraphPoints.h"
#include "MemoryDevice.h"
#include "OpenWatcher.h"
#include "Protocol.h"
#include "RecordWidget.h"
#include "SaveDialogs.h"
#include "ScopeWidget.h"
#include "SpectralAnalysisWidget.h"
#include "TestStep.h"
#include "WidgetFinder.h"
#include "WireFrames.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using CapturePayload::analogFrames;
using CapturePayload::descriptor;

namespace {

// Long enough for a loaded machine to deliver file notifications.
constexpr int WaitMs = 20000;
constexpr int AnalogType = 0;

// The outer vector holds one list of codes per channel, and its size becomes the channel count in
// the descriptor. QByteArray(1, 1) is a size and a fill value: a single byte of value 1, not text.
QByteArray analogCapture(const QVector<QVector<int>>& codesPerChannel) {
    return QByteArray(1, 1) + descriptor(codesPerChannel.size(), 2, AnalogType) +
           analogFrames(codesPerChannel);
}

QVector<int> constantCodes(int code, int count) {
    return QVector<int>(count, code);
}

// 8 periods in 512 samples around mid-scale.
QVector<int> sineCodes() {
    // One period is 64 samples, so the codes peak at 3048 for i = 16 and reach their low of 1048
    // at i = 48. The whole number of periods puts the tone exactly on one spectrum bin.
    QVector<int> codes(512);
    for (int i = 0; i < codes.size(); ++i) {
        codes[i] = 2048 + int(std::lround(1000.0 * std::sin(2.0 * M_PI * 8.0 * i / codes.size())));
    }
    return codes;
}

// Captures told apart by their level: the codes 256, 512, 768 and so on.
QByteArray levelCapture(int index) {
    return analogCapture({constantCodes(256 * (index + 1), 16)});
}

// Repeats the scale of the converter made in init, 0 to 4096 for 0 to 3.3 V. Index 0 is code 256
// and 0.20625 V; index 11 is code 3072 and 2.475 V.
double levelVolts(int index) {
    return 256 * (index + 1) * 3.3 / 4096;
}

// Volts as they come through the converter and single precision.
bool sameVolts(double a, double b) {
    // Neighbouring levels lie about 0.2 V apart, so this tolerance absorbs rounding but cannot
    // take one capture for another.
    return qAbs(a - b) < 1e-5;
}

// What a plot showed each time it was drawn: the points of its first graph and the value of the
// last one.
class DrawnFrames : public QObject {
public:
    struct Frame {
        int points;
        double lastValue;
    };

    // Counts only the draws after its construction, so it has to exist before the captures it is
    // to watch. With this as the context object, the connection ends when either the plot or the
    // recorder of frames is destroyed.
    explicit DrawnFrames(QCustomPlot* plot) {
        connect(plot, &QCustomPlot::afterReplot, this, [this, plot] {
            const QCPGraph* graph = plot->graph(0);
            const int points = graph->dataCount();
            // An empty graph is noted as 0 points and 0.0, because there is no element before
            // constEnd to read.
            frames.append({points, points > 0 ? (graph->data()->constEnd() - 1)->value : 0.0});
        });
    }

    QVector<Frame> frames;
};

// True only if the file opened and took every byte. The QFile is closed on return, so the text is
// on its way out of Qt's buffer before the caller goes on.
bool writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Hidden windows are found as well, which lets tests reach a companion before it is shown. The
// search covers the whole application and stops at the first matching title; the result is null if
// there is none or if that window is not a T.
template <typename T> T* windowTitled(const QString& title) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowTitle() == title) {
            return qobject_cast<T*>(window);
        }
    }
    return nullptr;
}

// Gives each row as "name=value", with "-" for a cell that has no item, so that a missing cell
// differs from one with empty text.
QStringList tableRows(const QTableWidget* table) {
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* name = table->item(row, 0);
        const QTableWidgetItem* value = table->item(row, 1);
        rows.append((name ? name->text() : QString("-")) + "=" +
                    (value ? value->text() : QString("-")));
    }
    return rows;
}

} // namespace

class TestScopeCompanions : public QObject {
    Q_OBJECT

private slots:
    // QTest calls init before and cleanup after every test function and every data row, so no
    // script, table content or file carries over.
    void init();
    void cleanup();

    void showButtonsShowSecondaryWindows();
    void everyCaptureIsRecorded();
    void everyCaptureReachesTheSpectrum();
    void scriptDialogAsksForAScriptFile();
    void choosingAScriptRunsNothingUntilEnabled();
    void cancellingTheFileDialogKeepsTheScript();
    void repeatedScriptTroubleIsSaidOnce();
    void scriptResultsFillTheTable_data();
    void scriptResultsFillTheTable();
    void scriptErrorsAreLoggedAndKeepTheTable_data();
    void scriptErrorsAreLoggedAndKeepTheTable();
    void fixedScriptRunsFromTheNextCapture();
    void endlessScriptDoesNotStopCaptures();
    void capturesFasterThanTheScreenAreAllProcessed();
    void slowCapturesAreEachDrawn();

private:
    void capture(const QByteArray& payload);
    // A check that fails inside chooseScript or enableScript returns from the helper alone, not
    // from the test that called it.
    void chooseScript(const QByteArray& source);
    void enableScript();
    QTableWidget* results() const { return scope->findChild<QTableWidget*>("scriptResults"); }
    QString labelText(const QString& prefix) const;

    std::unique_ptr<QTemporaryDir> directory;
    // The one path used for scripts in a test; writing to it again is how a test edits a script
    // that is already loaded.
    QString scriptPath;
    std::unique_ptr<MemoryDevice> device;
    std::unique_ptr<Protocol> protocol;
    std::unique_ptr<DataConverter> converter;
    std::unique_ptr<ScopeWidget> scope;
};

void TestScopeCompanions::init() {
    directory = std::make_unique<QTemporaryDir>();
    QVERIFY(directory->isValid());
    scriptPath = directory->filePath("script.js");
    device = std::make_unique<MemoryDevice>();
    protocol = std::make_unique<Protocol>(1024);
    protocol->setDevice(device.get());
    // Code 2048 becomes 1.65 V, 1024 becomes 0.825 V and 4096 the full 3.3 V, the values the tests
    // expect.
    converter = std::make_unique<DataConverter>(0, 4096, 0.0f, 3.3f);
    scope = std::make_unique<ScopeWidget>(protocol.get(), FunctionId::Scope, converter.get());
}

void TestScopeCompanions::cleanup() {
    // The reverse of the order in init: the widget was handed plain pointers to the protocol and
    // the converter, and the protocol one to the device, so each user goes before what it points
    // to.
    scope.reset();
    converter.reset();
    protocol.reset();
    device.reset();
    directory.reset();
}

// Calls processData itself rather than leaving it to the event loop, so that the caller can check
// the results on its next line.
void TestScopeCompanions::capture(const QByteArray& payload) {
    device->feed(WireFrames::transferFrame(FunctionId::Scope, payload));
    protocol->processData();
}

void TestScopeCompanions::chooseScript(const QByteArray& source) {
    // The file must be complete before the action is triggered, because the choice loads it at
    // once.
    QVERIFY(writeFile(scriptPath, source));
    FileAnswers files;
    files.choose(scriptPath);
    scope->findChild<QAction*>("scriptAction")->trigger();
    QCOMPARE(files.count(), 1);
}

void TestScopeCompanions::enableScript() {
    auto* box = WidgetFinder::checkBox(scope.get(), "Enable JS");
    QVERIFY(box);
    clickButton(box);
    // A click toggles the box, so this also catches a call made when the script was already
    // enabled.
    QVERIFY(box->isChecked());
}

// Finds a label by the fixed start of its text, since the rest changes with the capture. No match
// gives an empty string, which fails the comparison in the caller.
QString TestScopeCompanions::labelText(const QString& prefix) const {
    for (QLabel* label : scope->findChildren<QLabel*>()) {
        if (label->text().startsWith(prefix)) {
            return label->text();
        }
    }
    return QString();
}

void TestScopeCompanions::showButtonsShowSecondaryWindows() {
    auto* recorder = windowTitled<RecordWidget>("Average Voltage");
    auto* spectrum = windowTitled<SpectralAnalysisWidget>("Oscilloscope Spectrum");
    QVERIFY(recorder && spectrum);
    QVERIFY(recorder->isHidden() && spectrum->isHidden());

    QVERIFY(WidgetFinder::press(scope.get(), "Show recording"));
    QVERIFY(WidgetFinder::press(scope.get(), "Show spectrum"));

    QVERIFY(recorder->isVisible());
    QVERIFY(spectrum->isVisible());
    // Closing must only hide the recorder: the same pointer is used afterwards, and the button has
    // to bring that very window back.
    recorder->close();
    QVERIFY(recorder->isHidden());
    QVERIFY(WidgetFinder::press(scope.get(), "Show recording"));
    QVERIFY(recorder->isVisible());
}

void TestScopeCompanions::everyCaptureIsRecorded() {
    auto* recorder = windowTitled<RecordWidget>("Average Voltage");
    QVERIFY(WidgetFinder::press(recorder, "Start"));

    capture(analogCapture({constantCodes(2048, 16)}));
    // Only the first channel is recorded: 0.825 V for code 1024, with nothing from the 4000 of the
    // second.
    capture(analogCapture({constantCodes(1024, 16), constantCodes(4000, 16)}));
    capture(analogCapture({constantCodes(4096, 16)}));

    const QVector<double> recorded = valuesOf(recorder->findChild<ExtendedPlot*>()->graph(0));
    // The expected numbers are floats widened to double because the voltages pass through single
    // precision; double(1.65f) is not equal to 1.65.
    QCOMPARE(recorded, (QVector<double>{double(1.65f), double(0.825f), double(3.3f)}));
}

void TestScopeCompanions::everyCaptureReachesTheSpectrum() {
    auto* spectrum = windowTitled<SpectralAnalysisWidget>("Oscilloscope Spectrum");
    auto* spectrumPlot = spectrum->findChild<ExtendedPlot*>();
    // The window stays hidden throughout, so the data must arrive without it being shown.
    QVERIFY(spectrum->isHidden());

    capture(analogCapture({sineCodes()}));

    // 1000 Hz, the sample rate's start value, in 512 bins: 8 periods fall on bin 8.
    QCOMPARE(spectrumPlot->graph(0)->dataCount(), 257);
    // Half the sample rate of 1000 Hz; likewise 512 real samples give 512 / 2 + 1 = 257 points.
    QCOMPARE(spectrumPlot->xAxis->range().upper, 500.0);
    bool foundLabel = false;
    for (QLabel* label : spectrum->findChildren<QLabel*>()) {
        if (label->text().startsWith("Main frequency:")) {
            // A bin is 1000 / 512 = 1.953125 Hz wide, shown rounded as the uncertainty, and bin 8
            // lies at 8 * 1.953125 = 15.625 Hz.
            QCOMPARE(label->text(), QStringLiteral("Main frequency: 15.625 Hz\n   ± 1.95313"));
            foundLabel = true;
        }
    }
    // Without the flag the test would pass if no label matched, since the loop would then compare
    // nothing.
    QVERIFY(foundLabel);
}

// The real dialog, answered as a user would: the chosen script is loaded at once.
void TestScopeCompanions::scriptDialogAsksForAScriptFile() {
    QVERIFY(writeFile(scriptPath, "(function (set) { return [{name: 'chosen', value: 1}]; })\n"));
    DebugLog log;
    SeenFileDialog seen;
    // Has to be in place before the trigger, because the dialog opens and is answered while
    // trigger is still running.
    const OpenWatcher dialog = answerFileDialog(scriptPath, QString(), &seen);

    scope->findChild<QAction*>("scriptAction")->trigger();

    QVERIFY(dialog.acted());
    QCOMPARE(seen.caption, QStringLiteral("Open Script"));
    QCOMPARE(seen.filters, QStringList{"Script Files (*.js)"});
    QVERIFY(seen.opensExistingFile);
    QCOMPARE(log.count("JS Script refreshed"), 1);
    STEP(enableScript());
    capture(analogCapture({constantCodes(2048, 16)}));
    QCOMPARE(tableRows(results()), QStringList{"chosen=1"});
}

void TestScopeCompanions::choosingAScriptRunsNothingUntilEnabled() {
    DebugLog log;
    STEP(
        chooseScript("var calls = 0;\n"
                     "(function (set) { calls += 1; return [{name: 'calls', value: calls}]; })\n"));
    QCOMPARE(log.count("JS Script refreshed"), 1);

    capture(analogCapture({constantCodes(2048, 16)}));
    QCOMPARE(results()->rowCount(), 0);

    STEP(enableScript());
    capture(analogCapture({constantCodes(2048, 16)}));

    // The script counts its own calls, so a 1 here proves that neither loading it, nor the capture
    // before it was enabled, nor enabling it called the function.
    QCOMPARE(tableRows(results()), QStringList{"calls=1"});
}

void TestScopeCompanions::cancellingTheFileDialogKeepsTheScript() {
    STEP(chooseScript("(function (set) { return [{name: 'first', value: 1}]; })\n"));
    STEP(enableScript());
    // Created after the script was loaded, so the expected count of 0 covers the cancelled dialog
    // alone.
    DebugLog log;

    FileAnswers files;
    files.cancel();
    scope->findChild<QAction*>("scriptAction")->trigger();
    QCOMPARE(files.count(), 1);
    // No capture came before this one, so the row can only come from the kept script running now.
    capture(analogCapture({constantCodes(2048, 16)}));

    QCOMPARE(log.count("JS Script refreshed"), 0);
    QCOMPARE(tableRows(results()), QStringList{"first=1"});
}

// A script that fails, or returns more than the table takes, on every capture says so once, and
// again only when it changes.
void TestScopeCompanions::repeatedScriptTroubleIsSaidOnce() {
    // Calls 1 to 3 throw the same error and call 4 another. Calls 5 and 6 return an array with one
    // real row whose length is raised to 5000. Six captures thus make three kinds of trouble and
    // three log lines.
    STEP(chooseScript("var calls = 0;\n"
                      "(function (set) {\n"
                      "  calls += 1;\n"
                      "  if (calls <= 3) throw new Error('no trigger');\n"
                      "  if (calls == 4) throw new Error('other');\n"
                      "  var rows = [{name: 'calls', value: calls}];\n"
                      "  rows.length = 5000;\n"
                      "  return rows;\n"
                      "})\n"));
    STEP(enableScript());
    DebugLog log;
    auto* note = scope->findChild<QLabel*>("scriptNote");
    QVERIFY(note);

    for (int i = 0; i < 6; ++i)
        capture(analogCapture({constantCodes(2048, 16)}));

    QCOMPARE(log.lines(),
             (QStringList{"Uncaught exception at line 4 : Error: no trigger",
                          "Uncaught exception at line 5 : Error: other",
                          "JS Script result: The script returned 5000 rows; the first 1000 are "
                          "shown."}));
    QCOMPARE(results()->rowCount(), 1000);
    // The second oversized result is not logged again, yet it still fills the table: the row is
    // from call 6, not 5.
    QCOMPARE(tableRows(results()).first(), QString("calls=6"));
    QCOMPARE(note->text(), QString("The script returned 5000 rows; the first 1000 are shown."));
    QCOMPARE(note->textFormat(), Qt::PlainText);
    // The scope window is not shown in this test, so isVisible would be false whatever the note
    // does; isHidden tells whether the note itself was hidden.
    QVERIFY(!note->isHidden());
}

// The parentheses make a script evaluate to its function. A bare declaration, as in the row with
// the named function, evaluates to undefined, so there is nothing to call and the old row stays.
void TestScopeCompanions::scriptResultsFillTheTable_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("two rows, one without a value")
        << QByteArray("(function (set) { return [{name: 'a', value: 1}, {name: 'b'}]; })")
        << QStringList{"a=1", "b=undefined"};
    QTest::newRow("empty array empties the table")
        << QByteArray("(function (set) { return []; })") << QStringList{};
    // Index 1 is the channel fed with code 1024, hence 0.825; toFixed hides the rounding of single
    // precision.
    QTest::newRow("measured voltage of the second channel")
        << QByteArray("(function (set) {\n"
                      "  var second = set.getData(1);\n"
                      "  return [{name: 'streams', value: set.length()},\n"
                      "          {name: 'volts', value: second.getDoubleValue(0).toFixed(3)},\n"
                      "          {name: 'samples', value: second.length()}];\n"
                      "})")
        << QStringList{"streams=2", "volts=0.825", "samples=16"};
    // Anything but an array leaves the rows of the previous capture.
    QTest::newRow("named function only")
        << QByteArray("function process(set) { return [{name: 'x', value: 1}]; }")
        << QStringList{"old=0"};
    QTest::newRow("a number") << QByteArray("(function (set) { return 5; })")
                              << QStringList{"old=0"};
}

void TestScopeCompanions::scriptResultsFillTheTable() {
    QFETCH(QByteArray, source);
    QFETCH(QStringList, rows);
    // The planted row tells a table left alone, which still reads old=0, from one that was emptied
    // or filled.
    results()->setRowCount(1);
    results()->setItem(0, 0, new QTableWidgetItem("old"));
    results()->setItem(0, 1, new QTableWidgetItem("0"));
    STEP(chooseScript(source));
    STEP(enableScript());

    capture(analogCapture({constantCodes(2048, 16), constantCodes(1024, 16)}));

    QCOMPARE(tableRows(results()), rows);
}

void TestScopeCompanions::scriptErrorsAreLoggedAndKeepTheTable_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("logged");

    QTest::newRow("Error on line 3")
        << QByteArray("(function (set) {\n"
                      "  var streams = set.length();\n"
                      "  throw new Error('no trigger on ' + streams);\n"
                      "})")
        << "Uncaught exception at line 3 : Error: no trigger on 1";
    QTest::newRow("a thrown number") << QByteArray("(function (set) {\n  throw 5;\n})")
                                     << "Uncaught exception at line 0 : Error: 5";
}

void TestScopeCompanions::scriptErrorsAreLoggedAndKeepTheTable() {
    QFETCH(QByteArray, source);
    QFETCH(QString, logged);
    results()->setRowCount(1);
    results()->setItem(0, 0, new QTableWidgetItem("old"));
    results()->setItem(0, 1, new QTableWidgetItem("0"));
    STEP(chooseScript(source));
    STEP(enableScript());
    // Opened after the script was loaded and enabled, so the whole log can be compared with the
    // one expected line.
    DebugLog log;

    capture(analogCapture({constantCodes(2048, 24)}));

    QCOMPARE(log.lines(), QStringList{logged});
    QCOMPARE(tableRows(results()), QStringList{"old=0"});
    // The capture itself was shown before the script ran.
    QCOMPARE(labelText("Samples:"), QStringLiteral("Samples: 24"));
}

void TestScopeCompanions::fixedScriptRunsFromTheNextCapture() {
    DebugLog log;
    STEP(chooseScript("(function (set) { return [{name: 'broken', value: ; }]; })"));
    STEP(enableScript());
    // The syntax error is reported without any capture, and the capture that follows adds no rows.
    QCOMPARE(log.count("SyntaxError"), 1);
    capture(analogCapture({constantCodes(2048, 16)}));
    QCOMPARE(results()->rowCount(), 0);

    QVERIFY(writeFile(scriptPath, "(function (set) { return [{name: 'fixed', value: 1}]; })"));
    // The broken script already counted as one refresh when it was chosen, so the second is the
    // rewritten file. No dialog and no new click are involved: the change is noticed while QTRY
    // runs the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(log.count("JS Script refreshed"), 2, WaitMs);
    capture(analogCapture({constantCodes(2048, 16)}));

    QCOMPARE(tableRows(results()), QStringList{"fixed=1"});
}

void TestScopeCompanions::endlessScriptDoesNotStopCaptures() {
    STEP(chooseScript("var calls = 0;\n"
                      "(function (set) { calls += 1; while (true) {} })\n"));
    STEP(enableScript());
    DebugLog log;

    // The script loops forever, so this call returns only because the script gets interrupted.
    capture(analogCapture({constantCodes(2048, 16)}));

    QCOMPARE(log.count("JS Script interrupted"), 1);
    QCOMPARE(labelText("Samples:"), QStringLiteral("Samples: 16"));
    // Further captures are handled without calling the script again.
    capture(analogCapture({constantCodes(2048, 32)}));
    QCOMPARE(labelText("Samples:"), QStringLiteral("Samples: 32"));
    QCOMPARE(log.count("JS Script interrupted"), 1);

    // This script reads calls without declaring it, relying on the variable the endless script
    // left in the engine. The value 1 shows that the capture of 32 samples did not enter the
    // endless function a second time.
    QVERIFY(writeFile(scriptPath, "(function (set) { return [{name: 'calls', value: calls}]; })"));
    QTRY_COMPARE_WITH_TIMEOUT(log.count("JS Script refreshed"), 1, WaitMs);
    capture(analogCapture({constantCodes(2048, 8)}));
    QCOMPARE(tableRows(results()), QStringList{"calls=1"});
}

// A burst of captures within one frame of the screen: every capture is measured, recorded and
// handed to the script, in order, while no plot is drawn before the burst is through; then each
// plot shows the newest capture.
void TestScopeCompanions::capturesFasterThanTheScreenAreAllProcessed() {
    // Twelve levels reach code 3072, which stays within the converter's range of 4096.
    constexpr int Burst = 12;
    auto* recorder = windowTitled<RecordWidget>("Average Voltage");
    auto* spectrum = windowTitled<SpectralAnalysisWidget>("Oscilloscope Spectrum");
    scope->show();
    QVERIFY(WidgetFinder::press(scope.get(), "Show recording"));
    QVERIFY(WidgetFinder::press(scope.get(), "Show spectrum"));
    QVERIFY(WidgetFinder::press(recorder, "Start"));
    chooseScript("var calls = 0;\n"
                 "(function (set) { calls += 1; return [{name: 'calls', value: calls}]; })\n");
    enableScript();
    QSignalSpy averages(scope.get(), &ScopeWidget::yieldAverageVoltage);
    auto* scopePlot = scope->findChild<ExtendedPlot*>("plot");
    auto* recorderPlot = recorder->findChild<ExtendedPlot*>();
    // Attached after the windows were shown and before the burst is fed, so the lists tell what
    // was drawn because of the burst.
    DrawnFrames scopeDrawn(scopePlot);
    DrawnFrames recorderDrawn(recorderPlot);
    DrawnFrames spectrumDrawn(spectrum->findChild<ExtendedPlot*>());

    QByteArray burst;
    for (int index = 0; index < Burst; ++index)
        burst += WireFrames::transferFrame(FunctionId::Scope, levelCapture(index));
    // All twelve frames are handed over in one piece and handled by a single processData call, so
    // the event loop gets no turn to draw between two captures.
    device->feed(burst);
    protocol->processData();

    QCOMPARE(averages.size(), Burst);
    const QVector<double> recorded = valuesOf(recorderPlot->graph(0));
    QCOMPARE(recorded.size(), Burst);
    for (int index = 0; index < Burst; ++index) {
        QVERIFY2(sameVolts(averages[index].at(0).toFloat(), levelVolts(index)),
                 qPrintable(QString("average of capture %1").arg(index)));
        QVERIFY2(sameVolts(recorded[index], levelVolts(index)),
                 qPrintable(QString("recorded value of capture %1").arg(index)));
    }
    // A count of 12 after the last capture means that the script was called once for each.
    QCOMPARE(tableRows(results()), QStringList{QString("calls=%1").arg(Burst)});
    // The window holds its last capture at once; only the drawing waits.
    const double newest = valuesOf(scopePlot->graph(0)).last();
    QVERIFY(sameVolts(newest, levelVolts(Burst - 1)));
    QVERIFY(scopeDrawn.frames.isEmpty());
    QVERIFY(recorderDrawn.frames.isEmpty());
    QVERIFY(spectrumDrawn.frames.isEmpty());

    // Here the event loop runs for the first time since the burst, which lets the postponed
    // drawing happen.
    QTRY_VERIFY_WITH_TIMEOUT(!scopeDrawn.frames.isEmpty() && !recorderDrawn.frames.isEmpty() &&
                                 !spectrumDrawn.frames.isEmpty(),
                             WaitMs);
    // Laying out the shown windows may draw once more, with the same data.
    for (const DrawnFrames::Frame& frame : scopeDrawn.frames)
        QCOMPARE(frame.lastValue, newest);
    // The recorder keeps a point per capture, so any draw must already show all 12; fewer would
    // mean it drew in the middle of the burst.
    for (const DrawnFrames::Frame& frame : recorderDrawn.frames)
        QCOMPARE(frame.points, Burst);
    QVERIFY(scopeDrawn.frames.size() < Burst);
    QVERIFY(spectrumDrawn.frames.size() < Burst);
}

// One capture at a time, each waiting for the screen: each one is drawn.
void TestScopeCompanions::slowCapturesAreEachDrawn() {
    constexpr int Captures = 3;
    scope->show();
    auto* plot = scope->findChild<ExtendedPlot*>("plot");
    DrawnFrames drawn(plot);

    for (int index = 0; index < Captures; ++index) {
        capture(levelCapture(index));
        const double shown = valuesOf(plot->graph(0)).last();
        QVERIFY(sameVolts(shown, levelVolts(index)));
        // Frames of earlier captures stay in the list, so a check for a non-empty list would pass
        // too soon from the second round on. Comparing the last value works because the levels
        // differ: 0.20625, 0.4125 and 0.61875 V.
        QTRY_VERIFY_WITH_TIMEOUT(!drawn.frames.isEmpty() && drawn.frames.last().lastValue == shown,
                                 WaitMs);
    }
}

QTEST_MAIN(TestScopeCompanions)
#include "tst_scopecompanions.moc"
