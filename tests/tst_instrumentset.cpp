// The instrument windows as one place builds and wires them for the main window, the fuzz
// targets and the benchmarks.

#include "DataConverter.h"
#include "FrequencyResponseWidget.h"
#include "InstrumentSet.h"
#include "MessageBoxCatcher.h"
#include "ProtocolBench.h"
#include "ProtocolCodes.h"
#include "ResponseMeasurement.h"
#include "WidgetFinder.h"
#include "WireFrames.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

// Each test builds its own ProtocolBench and then an InstrumentSet on its protocol. Locals are
// destroyed in reverse order, so the set is gone before the protocol that it points to. Slots
// ending in _data supply the rows for the test of the same name, which runs once for each row.
class TestInstrumentSet : public QObject {
    Q_OBJECT

private slots:
    void entriesInButtonOrder_data();
    void entriesInButtonOrder();
    void supplyVoltageScalesOnlyTheScopeConverter();
    void dcAnalysisStartsTheVoltmeterThenTheGenerator();
    void sweepsTakeTheGeneratorInTurn_data();
    void sweepsTakeTheGeneratorInTurn();
    void destroyedWindowLeavesTheOthers();
};

namespace {

// A DC analysis at its initial settings takes a hundred steps of 20 ms.
constexpr int DcAnalysisTimeoutMs = 30000;
// Both refusal texts are compared word for word with what the windows show, so a change of wording
// there has to be made here too.
const QString SweepRunning = QStringLiteral(
    "The frequency response sweep is using the generator. Start the DC analysis once it has "
    "finished or been stopped.");
const QString DcAnalysisRunning =
    QStringLiteral("No sweep: the DC analysis is using the generator until it has finished.");

} // namespace

void TestInstrumentSet::entriesInButtonOrder_data() {
    // The column row is an index into entries() and counts from 0, while the row names count from
    // 1: row "5" checks entry 4, the voltmeter.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("functionId");
    QTest::addColumn<QString>("windowClass");
    QTest::newRow("1") << 0 << "Oscilloscope" << FunctionId::Scope << "ScopeWidget";
    QTest::newRow("2") << 1 << "Generator" << FunctionId::Generator << "GeneratorWidget";
    QTest::newRow("3") << 2 << "PWM output" << FunctionId::PWM << "PWMWidget";
    QTest::newRow("4") << 3 << "PWM input" << FunctionId::PWMInput << "PWMInputWidget";
    QTest::newRow("5") << 4 << "Volt meter" << FunctionId::Voltmeter << "VoltmeterWidget";
    QTest::newRow("6") << 5 << "Pulse counter" << FunctionId::PulseCounter << "PulseCounterWidget";
}

void TestInstrumentSet::entriesInButtonOrder() {
    QFETCH(int, row);
    QFETCH(QString, caption);
    QFETCH(int, functionId);
    QFETCH(QString, windowClass);
    ProtocolBench bench;
    const InstrumentSet instruments(&bench.protocol, nullptr);

    // The size is checked before the lookup, so the indexes 0 to 5 from the rows are known to
    // exist.
    QCOMPARE(int(instruments.entries().size()), 6);
    const InstrumentSet::Entry& entry = instruments.entries().at(size_t(row));
    QCOMPARE(entry.caption, caption);
    QCOMPARE(entry.functionId, functionId);
    QVERIFY(entry.window);
    // The class name comes from the meta-object of the actual window, so it tells the windows
    // apart although the entry holds them all in a pointer of one type.
    QCOMPARE(QString::fromLatin1(entry.window->metaObject()->className()), windowClass);
    QCOMPARE(instruments.window(functionId), entry.window);
}

// The board's supply sets the oscilloscope's range; the voltmeter keeps the nominal one, and a
// new connection forgets the last board's supply.
void TestInstrumentSet::supplyVoltageScalesOnlyTheScopeConverter() {
    ProtocolBench bench;
    // The owner makes the converters findable as its children. It is declared before the set, so
    // it outlives it.
    QObject owner;
    InstrumentSet instruments(&bench.protocol, &owner);
    // Both converters are found by type alone. The checks below rely on their order, so the first
    // is compared with scopeConverter() before the second is taken for the voltmeter's.
    const QList<DataConverter*> converters = owner.findChildren<DataConverter*>();
    QCOMPARE(converters.size(), 2);
    QCOMPARE(converters.at(0), instruments.scopeConverter());

    // The test emits the protocol's signal itself, without a board frame. No event loop runs
    // before the comparisons, so the new range must be in place when emit returns.
    emit bench.protocol.supplyVoltageValue(2.95);
    QCOMPARE(converters.at(0)->getDestMax(), 2.95f);
    QCOMPARE(converters.at(1)->getDestMax(), 3.3f);

    instruments.forgetSupplyVoltage();
    QCOMPARE(converters.at(0)->getDestMax(), 3.3f);
}

void TestInstrumentSet::dcAnalysisStartsTheVoltmeterThenTheGenerator() {
    ProtocolBench bench;
    InstrumentSet instruments(&bench.protocol, nullptr);
    auto* dcAnalysis = WidgetFinder::topLevel<ResponseMeasurement>();
    QVERIFY(dcAnalysis);
    // Drops whatever building the windows has written, so that index 0 below is the first frame
    // that Start causes.
    bench.clearWritten();

    QVERIFY(WidgetFinder::press(dcAnalysis, "Start"));
    const QVector<QByteArray> frames = bench.device.writtenFrames();
    // Guards the three at() calls. It is only a lower bound, so further frames may follow the
    // fixed voltage.
    QVERIFY(frames.size() >= 3);
    // The order is the rule under test: the voltmeter has to be running before the generator
    // starts and gets its first step.
    QCOMPARE(frames.at(0), WireFrames::commandFrame(Command::Voltmeter::Run, FunctionId::Voltmeter,
                                                    Command::RunValue::Start));
    QCOMPARE(frames.at(1), WireFrames::commandFrame(Command::Generator::Run, FunctionId::Generator,
                                                    Command::RunValue::Start));
    // The first step's fixed voltage goes to the generator.
    QCOMPARE(frames.at(2),
             WireFrames::commandFrame(Command::Generator::FixedVoltage, FunctionId::Generator, 0));
}

void TestInstrumentSet::sweepsTakeTheGeneratorInTurn_data() {
    QTest::addColumn<bool>("dcAnalysisFirst");
    QTest::newRow("DC analysis first") << true;
    QTest::newRow("frequency response first") << false;
}

// Both step the generator: whichever starts second is refused, and may start once the first is
// over.
void TestInstrumentSet::sweepsTakeTheGeneratorInTurn() {
    QFETCH(bool, dcAnalysisFirst);
    ProtocolBench bench;
    InstrumentSet instruments(&bench.protocol, nullptr);
    auto* dcAnalysis = WidgetFinder::topLevel<ResponseMeasurement>();
    FrequencyResponseWidget* response = instruments.frequencyResponse();
    QVERIFY(dcAnalysis && response);
    // The label is found by its object name, so renaming it in the window breaks this lookup and
    // not the build.
    auto* resultLabel = response->findChild<QLabel*>("resultLabel");
    QVERIFY(resultLabel);
    // The spies are connected before any button is pressed, so their counts cover the whole test.
    QSignalSpy dcSteps(dcAnalysis, &ResponseMeasurement::output);
    QSignalSpy dcFinished(dcAnalysis, &ResponseMeasurement::finished);
    QSignalSpy sweepStarts(response->sweep(), &FrequencySweep::started);

    if (dcAnalysisFirst) {
        QVERIFY(WidgetFinder::press(dcAnalysis, "Start"));
        // The first step is put out during the press itself, so the DC analysis already holds the
        // generator when the sweep asks for it.
        QCOMPARE(dcSteps.count(), 1);
        // Removes the frames of the DC analysis's own start. The isEmpty() check below then shows
        // that the refused sweep sent nothing.
        bench.clearWritten();
        QVERIFY(WidgetFinder::press(response, "Start"));
        QCOMPARE(resultLabel->text(), DcAnalysisRunning);
        QVERIFY(!response->sweep()->isRunning());
        QVERIFY(bench.device.writtenFrames().isEmpty());

        // wait() runs the event loop, which the timed steps need to go on. A hundred steps of 20
        // ms take about 2 s of the 30 s allowed.
        QVERIFY(dcFinished.wait(DcAnalysisTimeoutMs));
        QVERIFY(WidgetFinder::press(response, "Start"));
        // The count is 1 and not 2 because the refused press must not have emitted started().
        QCOMPARE(sweepStarts.count(), 1);
        QVERIFY(response->sweep()->isRunning());
        return;
    }

    QVERIFY(WidgetFinder::press(response, "Start"));
    QCOMPARE(sweepStarts.count(), 1);
    {
        // In this direction the refusal comes as a message box, not in a label, so the catcher has
        // to exist before the press. Comparing with a list of one text also rules out a second
        // box.
        MessageBoxCatcher boxes;
        QVERIFY(WidgetFinder::press(dcAnalysis, "Start"));
        QCOMPARE(boxes.texts(), QStringList(SweepRunning));
    }
    QCOMPARE(dcSteps.count(), 0);
    QVERIFY(response->sweep()->isRunning());

    QVERIFY(WidgetFinder::press(response, "Stop"));
    // Nothing waits between the press and this check, so Stop has to end the sweep at once. Only
    // then may the same Start button that was refused above succeed.
    QVERIFY(!response->sweep()->isRunning());
    QVERIFY(WidgetFinder::press(dcAnalysis, "Start"));
    QCOMPARE(dcSteps.count(), 1);
}

void TestInstrumentSet::destroyedWindowLeavesTheOthers() {
    ProtocolBench bench;
    InstrumentSet instruments(&bench.protocol, nullptr);
    // A QPointer turns null when its object is deleted. The check after destroyWindow() therefore
    // proves that the window is gone, not merely dropped from the set.
    const QPointer<QWidget> voltmeter = instruments.window(FunctionId::Voltmeter);
    QVERIFY(voltmeter);

    instruments.destroyWindow(FunctionId::Voltmeter);
    QVERIFY(!voltmeter);
    QVERIFY(!instruments.window(FunctionId::Voltmeter));
    // The entry keeps its place with a null window, so the other indexes and the size of 6 stay
    // valid. Code that walks entries() has to expect null windows after a destroyWindow().
    QVERIFY(!instruments.entries().at(4).window);
    QVERIFY(instruments.window(FunctionId::Generator));
    // Destroying it again, or a function id that no instrument has, changes nothing.
    instruments.destroyWindow(FunctionId::Voltmeter);
    instruments.destroyWindow(FunctionId::Device);
    QCOMPARE(int(instruments.entries().size()), 6);

    // The DC analysis went with its voltmeter; the generator answers on its own.
    QVERIFY(!WidgetFinder::topLevel<ResponseMeasurement>());
    bench.clearWritten();
    QVERIFY(WidgetFinder::press(instruments.window(FunctionId::Generator), "Start"));
    // The whole list is compared, so the generator's Start must send this one frame and nothing
    // for the destroyed voltmeter.
    QCOMPARE(bench.device.writtenFrames(),
             QVector<QByteArray>{WireFrames::commandFrame(
                 Command::Generator::Run, FunctionId::Generator, Command::RunValue::Start)});
}

// The test class is defined in this source file, so its moc output has to be included below for
// the Q_OBJECT code to be compiled.
QTEST_MAIN(TestInstrumentSet)
#include "tst_instrumentset.moc"
