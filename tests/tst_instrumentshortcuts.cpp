// The Start and Stop keys of every instrument window, and of the recorders: the same keys in
// every window, each acting on its own window's buttons.

#include "ButtonShortcut.h"
#include "ExtendedPlot.h"
#include "InstrumentSet.h"
#include "MultiRecordWidget.h"
#include "ProtocolBench.h"
#include "ProtocolCodes.h"
#include "RecordWidget.h"
#include "ShortcutKeys.h"
#include "WidgetFinder.h"
#include "WireFrames.h"

#include <QLineEdit>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The instrument windows on a protocol whose port is a memory device, one of them under test.
struct InstrumentBench {
    explicit InstrumentBench(int functionId)
        : id(functionId), instruments(&bench.protocol, nullptr),
          window(instruments.window(functionId)) {}

    // Every instrument's Run command has the same code.
    QByteArray runFrame(quint32 value) const {
        return WireFrames::commandFrame(Command::PWM::Run, id, value);
    }
    // Looks through everything written since the last clearWritten(), so callers clear before the
    // key press they want to judge.
    bool sent(quint32 runValue) const { return bench.written().contains(runFrame(runValue)); }

    // Members are initialised in the order declared here, not in that of the constructor's list.
    // The set needs the protocol of the bench and the window comes from the set, so these lines
    // must keep their order. The window belongs to the set and is null for an id without one.
    int id;
    ProtocolBench bench;
    InstrumentSet instruments;
    QWidget* window;
};

// Every instrument that the main window offers, by its button's caption.
void addInstrumentRows() {
    QTest::addColumn<int>("functionId");
    ProtocolBench bench;
    const InstrumentSet instruments(&bench.protocol, nullptr);
    // The rows come from a real set, so a new instrument is tested without a change here. Only ids
    // are stored and newRow() copies the caption, so the set may be destroyed when the function
    // returns.
    for (const InstrumentSet::Entry& instrument : instruments.entries())
        QTest::newRow(qPrintable(instrument.caption)) << instrument.functionId;
}

// A recorder with the number of points recorded into its first graph.
struct RecorderBench {
    // Owns the recorder. The two functions below hold plain pointers to it and must not be called
    // once it is deleted. Moving the struct is harmless, as the widget itself stays where it is.
    std::unique_ptr<QWidget> window;
    std::function<void(float)> record;
    std::function<int()> points;
};

// Any kind other than "single" builds the recorder for several channels, here with four.
RecorderBench recorderBench(const QString& kind) {
    RecorderBench recorder;
    if (kind == "single") {
        // The pointer of the concrete type is kept for the function below, since a QWidget has no
        // record().
        auto* single = new RecordWidget("Average voltage", "Voltage", true, 5.0);
        recorder.window.reset(single);
        recorder.record = [single](float value) { single->record(value); };
    } else {
        auto* multi = new MultiRecordWidget("Average voltage", "Voltage", true, 5.0, 4);
        recorder.window.reset(multi);
        recorder.record = [multi](float value) { multi->recordSimple(value); };
    }
    QWidget* window = recorder.window.get();
    // The plot is looked up anew at each call, so the count is always the current one of the first
    // graph.
    recorder.points = [window] {
        return window->findChild<ExtendedPlot*>()->graph(0)->dataCount();
    };
    return recorder;
}

} // namespace

class TestInstrumentShortcuts : public QObject {
    Q_OBJECT

private slots:
    void startAndStopKeys_data();
    void startAndStopKeys();
    void keysWaitWhileAValueIsTyped_data();
    void keysWaitWhileAValueIsTyped();
    void recorderKeys_data();
    void recorderKeys();
};

void TestInstrumentShortcuts::startAndStopKeys_data() {
    addInstrumentRows();
}

void TestInstrumentShortcuts::startAndStopKeys() {
    QFETCH(int, functionId);
    InstrumentBench instrument(functionId);
    QWidget* window = instrument.window;
    QVERIFY(window);
    QCOMPARE(WidgetFinder::button(window, "Start")->toolTip(), QString("Start (F5)"));
    QCOMPARE(WidgetFinder::button(window, "Stop")->toolTip(), QString("Stop (Shift+F5)"));
    // Key shortcuts work only in the active window, so the test must not go on before the window
    // is shown and active.
    QVERIFY(showActive(window));
    instrument.bench.clearWritten();

    pressKeys(window, ButtonShortcut::Start);
    QVERIFY(instrument.sent(Command::RunValue::Start));
    // The keys differ only by Shift, F5 against Shift+F5, so each press is also checked for not
    // having set off the other button.
    QVERIFY(!instrument.sent(Command::RunValue::Stop));

    instrument.bench.clearWritten();
    pressKeys(window, ButtonShortcut::Stop);
    QVERIFY(instrument.sent(Command::RunValue::Stop));
    QVERIFY(!instrument.sent(Command::RunValue::Start));
}

void TestInstrumentShortcuts::keysWaitWhileAValueIsTyped_data() {
    QTest::addColumn<int>("functionId");
    // The windows with a value to type.
    QTest::newRow("generator") << FunctionId::Generator;
    QTest::newRow("PWM output") << FunctionId::PWM;
    QTest::newRow("voltmeter") << FunctionId::Voltmeter;
}

void TestInstrumentShortcuts::keysWaitWhileAValueIsTyped() {
    QFETCH(int, functionId);
    InstrumentBench instrument(functionId);
    QWidget* window = instrument.window;
    QVERIFY(window);
    QVERIFY(showActive(window));
    auto* field = window->findChild<QLineEdit*>();
    QVERIFY(field);
    QVERIFY(focusOn(field));
    instrument.bench.clearWritten();

    // Removes the last character and types a 1, so that "100" would become "101". The field now
    // has an edit in progress that is not yet confirmed.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, "1");
    pressKeys(window, ButtonShortcut::Start);
    QVERIFY(!instrument.sent(Command::RunValue::Start));

    // Return confirms the value. The same key must then start the instrument, although the test
    // has not moved the focus out of the field.
    QTest::keyClick(field, Qt::Key_Return);
    pressKeys(window, ButtonShortcut::Start);
    QVERIFY(instrument.sent(Command::RunValue::Start));
}

void TestInstrumentShortcuts::recorderKeys_data() {
    // The strings are the kinds that recorderBench() tells apart.
    QTest::addColumn<QString>("kind");
    QTest::newRow("one series") << "single";
    QTest::newRow("several channels") << "multi";
}

// The recorders take values only between Start and Stop, also when these come from the keys.
void TestInstrumentShortcuts::recorderKeys() {
    QFETCH(QString, kind);
    RecorderBench recorder = recorderBench(kind);
    QWidget* window = recorder.window.get();
    QCOMPARE(WidgetFinder::button(window, "Start")->toolTip(), QString("Start (F5)"));
    QCOMPARE(WidgetFinder::button(window, "Stop")->toolTip(), QString("Stop (Shift+F5)"));
    QVERIFY(showActive(window));

    // Before the first Start the value has to be dropped, so the count stays 0.
    recorder.record(1.0f);
    QCOMPARE(recorder.points(), 0);
    pressKeys(window, ButtonShortcut::Start);
    recorder.record(1.0f);
    QCOMPARE(recorder.points(), 1);
    pressKeys(window, ButtonShortcut::Stop);
    recorder.record(1.0f);
    // Still 1: Stop keeps the point already recorded and the value after it is dropped.
    QCOMPARE(recorder.points(), 1);
}

// QTEST_MAIN creates the application object before any test runs, which Qt requires before the
// first widget is built.
QTEST_MAIN(TestInstrumentShortcuts)
#include "tst_instrumentshortcuts.moc"
