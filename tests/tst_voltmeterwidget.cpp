#include "ControlEntry.h"
#include "DataConverter.h"
#include "ExtendedPlot.h"
#include "FileAnswers.h"
#include "GeneratorWidget.h"
#include "GraphPoints.h"
#include "MemoryDevice.h"
#include "MessageBoxCatcher.h"
#include "MultiRecordWidget.h"
#include "Protocol.h"
#include "ResponseMeasurement.h"
#include "RunLight.h"
#include "SliderControl.h"
#include "TestStep.h"
#include "VoltmeterWidget.h"
#include "WidgetFinder.h"
#include "WireFrames.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int VoltmeterId = FunctionId::Voltmeter;
// Labels, entries of the source box and expected values share this count and order. reading()
// feeds one reading per source, so it is also the number of rows expected in the recorder.
constexpr int Sources = 6;
// The recorder holds the first four values, the three inputs and the reference; the two
// differences are shown and yielded but not recorded.
constexpr int RecordedChannels = 4;
// An upper bound, not a delay: the wait ends as soon as the throttled signal has come.
constexpr int ThrottleTimeoutMs = 5000;

// The label texts before any reading. ignoredTransfers() also uses them as proof that a dropped
// transfer changed nothing.
const QStringList InitialTexts = {
    "Voltage1:", "Voltage2:", "Voltage3:", "Vdda:", "V2 - V1:", "V3 - V2:"};

// A reading as the board sends it: the sample count, then the 32-bit sums, little-endian.
QByteArray readingPayload(int count, const QVector<qint32>& words) {
    // Two bytes of count and four per word: count 10 with {20480, 33000} gives 0A 00, 00 50 00 00,
    // E8 80 00 00, ten bytes in all.
    QByteArray payload;
    payload.append(char(count & 0xFF));
    payload.append(char((count >> 8) & 0xFF));
    for (qint32 word : words) {
        // Lowest byte first. The cast to unsigned makes the shift well defined for negative sums:
        // -4096 is FFFFF000 and goes out as 00 F0 FF FF.
        for (int shift = 0; shift < 32; shift += 8) {
            payload.append(char((quint32(word) >> shift) & 0xFF));
        }
    }
    return payload;
}

QByteArray command(unsigned char code, quint32 value, int functionId = VoltmeterId) {
    return WireFrames::commandFrame(code, functionId, value);
}

// Ends the running wait of a DC sweep at once, as its time-out would.
void fireStep(ResponseMeasurement* dcAnalysis) {
    // A failed QVERIFY leaves only this helper, not the test that called it, which is why the
    // tests call it through STEP.
    auto* stepTimer = dcAnalysis->findChild<QTimer*>("stepTimer");
    QVERIFY(stepTimer->isActive());
    // Stopped first, so that the wait just ended by hand cannot also run out by itself later.
    stepTimer->stop();
    // The direct connection runs the sweep's handler before the call returns, so the caller can
    // check frames and graph points on its next line.
    QVERIFY(QMetaObject::invokeMethod(stepTimer, "timeout", Qt::DirectConnection));
}

const QByteArray LogHeader = "time,elapsed_s,V1_V,V2_V,V3_V,Vdda_V,V2-V1_V,V3-V2_V";
// The log writes volts to the microvolt.
constexpr double LoggedVoltsTolerance = 1e-6;
const QByteArray SteadyReading = readingPayload(10, {20480, 10240, 40960, 33000});

QList<QByteArray> fileLines(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    return lines;
}

// A voltmeter window on a protocol whose port is a memory device.
struct VoltmeterBench {
    VoltmeterBench() {
        protocol.setDevice(&device);
        voltmeter = std::make_unique<VoltmeterWidget>(&protocol, VoltmeterId, &converter);
        // Discards what was written while the bench was set up; the tests compare complete frame
        // lists and must see only what their own actions cause.
        device.clearWritten();
    }

    // Processes the frame in the same call, so labels, signals and graphs can be checked right
    // after it without running the event loop. Another channel number addresses the transfer to
    // another function.
    void receive(const QByteArray& payload, int channel = VoltmeterId) {
        device.feed(WireFrames::transferFrame(channel, payload));
        protocol.processData();
    }

    // The texts of the six value labels, top to bottom.
    QStringList valueTexts() const {
        QStringList texts;
        for (int i = 0; i < Sources; ++i) {
            auto* label = qobject_cast<QLabel*>(voltmeter->layout()->itemAt(i)->widget());
            texts.append(label ? label->text() : QString());
        }
        return texts;
    }
    QComboBox* sourceBox() const { return voltmeter->findChild<QComboBox*>(); }
    QLabel* logStatus() const { return voltmeter->findChild<QLabel*>("logStatus"); }
    // Presses "Log to file…" and answers the question for a file with fileName.
    bool startLog(const QString& fileName) {
        FileAnswers answers;
        answers.choose(fileName);
        return WidgetFinder::press(voltmeter.get(), QStringLiteral("Log to file…")) &&
               answers.unanswered() == 0;
    }
    MultiRecordWidget* recorder() const { return WidgetFinder::topLevel<MultiRecordWidget>(); }
    ResponseMeasurement* dcAnalysis() const {
        return WidgetFinder::topLevel<ResponseMeasurement>();
    }
    QCPGraph* recorderGraph(int channel) const {
        return recorder()->findChild<ExtendedPlot*>()->graph(channel);
    }

    // Members are destroyed in reverse order, so the window goes first, while the converter and
    // protocol it was given pointers to still exist, and the protocol goes before its device.
    MemoryDevice device;
    Protocol protocol{1024};
    DataConverter converter{0, 4096, 0.0f, 3.3f};
    std::unique_ptr<VoltmeterWidget> voltmeter;
};

} // namespace

class TestVoltmeterWidget : public QObject {
    Q_OBJECT
private slots:
    void windowLayout();
    void secondaryWindowsOpenFromTheirButtons();
    void sendsNothingUnasked();
    void runCommands_data();
    void runCommands();
    void numberOfSamples_data();
    void numberOfSamples();
    void reading_data();
    void reading();
    void ignoredTransfers_data();
    void ignoredTransfers();
    void dcAnalysisMeasuresTheSelectedSource();
    void dcAnalysisDrivesTheGenerator();
    void logsEveryReading_data();
    void logsEveryReading();
    void logStops_data();
    void logStops();
    void aCancelledQuestionStartsNoLog();
    void aFileThatFailsStopsTheLog_data();
    void aFileThatFailsStopsTheLog();
    void theLogsFileNameIsPlainText();
};

void TestVoltmeterWidget::windowLayout() {
    VoltmeterBench bench;
    QLayout* column = bench.voltmeter->layout();
    QStringList shown;
    for (int i = 0; i < column->count(); ++i) {
        QWidget* widget = column->itemAt(i)->widget();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            shown.append(label->text());
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            shown.append("[" + button->text() + "]");
        } else if (auto* control = qobject_cast<SliderControl*>(widget)) {
            shown.append(control->findChildren<QLabel*>().at(0)->text() + " " +
                         control->findChild<QLineEdit*>()->text());
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            QStringList items;
            for (int item = 0; item < box->count(); ++item) {
                items.append(box->itemText(item));
            }
            shown.append("{" + items.join("|") + "}");
        }
    }
    QCOMPARE(shown, (InitialTexts + QStringList{"Number of samples:  1", "[Start]", "[Stop]",
                                                "[Show recording]", "[Show DC analysis]",
                                                "DC analysis source:",
                                                "{Voltage1|Voltage2|Voltage3|Reference "
                                                "voltage|V2 - V1|V3 - V2}",
                                                "The connected board does not offer this "
                                                "instrument."}));
    QCOMPARE(runLightText(bench.voltmeter.get()), QStringLiteral("Stopped"));
    QVERIFY(column->itemAt(column->count() - 1)->widget()->isHidden());

    auto* samples = bench.voltmeter->findChild<SliderControl*>();
    typeValue(samples, "256");
    QCOMPARE(samples->getValue(), 256.0f);
    typeValue(samples, "257");
    QCOMPARE(samples->getValue(), 256.0f);
}

void TestVoltmeterWidget::secondaryWindowsOpenFromTheirButtons() {
    VoltmeterBench bench;
    MultiRecordWidget* recorder = bench.recorder();
    ResponseMeasurement* dcAnalysis = bench.dcAnalysis();
    // Both pointers are checked before use, since the rest of the test dereferences them.
    QVERIFY(recorder && dcAnalysis);
    QCOMPARE(recorder->windowTitle(), QStringLiteral("Average Voltage"));
    auto* plot = recorder->findChild<ExtendedPlot*>();
    QCOMPARE(qobject_cast<QCPTextElement*>(plot->plotLayout()->element(0, 0))->text(),
             QStringLiteral("Average voltage - voltmeter"));
    QCOMPARE(plot->yAxis->label(), QStringLiteral("Voltage"));
    QCOMPARE(plot->graphCount(), RecordedChannels);
    QCOMPARE(dcAnalysis->windowTitle(), QStringLiteral("DC analysis"));

    QVERIFY(!recorder->isVisible() && !dcAnalysis->isVisible());
    QVERIFY(WidgetFinder::press(bench.voltmeter.get(), "Show recording"));
    QVERIFY(recorder->isVisible());
    QVERIFY(WidgetFinder::press(bench.voltmeter.get(), "Show DC analysis"));
    QVERIFY(dcAnalysis->isVisible());
    // Closing only hides: the windows and what they hold stay with the voltmeter.
    recorder->close();
    dcAnalysis->close();
    QVERIFY(!recorder->isVisible() && !dcAnalysis->isVisible());
    QCOMPARE(bench.recorder(), recorder);
    QCOMPARE(bench.dcAnalysis(), dcAnalysis);
}

// Settings leave only when the user changes them, not when the window is built or the board
// comes back.
void TestVoltmeterWidget::sendsNothingUnasked() {
    VoltmeterBench bench;
    // Setting the device again stands for the board coming back. Frames for other functions may be
    // written then; only those addressed to the voltmeter are forbidden.
    bench.protocol.setDevice(&bench.device);
    const auto frames = bench.device.writtenFrames();
    for (const QByteArray& frame : frames) {
        // Byte 6 of a frame carries the function id. It is read as unsigned because char may be
        // signed, and a failure prints the whole frame in hex.
        QVERIFY2(quint8(frame.at(6)) != VoltmeterId, frame.toHex().constData());
    }
}

void TestVoltmeterWidget::runCommands_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("Start") << "Start" << command('S', 1);
    QTest::newRow("Stop") << "Stop" << command('S', 0);
}

void TestVoltmeterWidget::runCommands() {
    QFETCH(QString, button);
    QFETCH(QByteArray, frame);
    VoltmeterBench bench;
    QVERIFY(WidgetFinder::press(bench.voltmeter.get(), button));
    // Comparing the full list also shows that a press sends one frame and nothing besides.
    QCOMPARE(bench.device.writtenFrames(), QVector<QByteArray>{frame});
}

void TestVoltmeterWidget::numberOfSamples_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("100") << QStringList{"100"} << command('A', 100);
    QTest::newRow("256") << QStringList{"256"} << command('A', 256);
    // With the slider already at 5, 4.95 stays as typed and is rounded, not cut, to 5.
    QTest::newRow("4.95 rounds half up") << QStringList{"5", "4.95"} << command('A', 5);
}

void TestVoltmeterWidget::numberOfSamples() {
    QFETCH(QStringList, typed);
    QFETCH(QByteArray, frame);
    VoltmeterBench bench;
    auto* samples = bench.voltmeter->findChild<SliderControl*>();
    // Watches the slider's delayed signal, which tells the test when the throttled value has been
    // released.
    QSignalSpy throttled(samples, &SliderControl::valueChangedDelayed);
    for (const QString& text : qAsConst(typed)) {
        typeValue(samples, text);
    }
    // Typing alone sends nothing yet. The two entries of the rounding row, 5 and then 4.95, must
    // end in a single frame with 5; cutting would send 4.
    QVERIFY(bench.device.writtenFrames().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(throttled.size(), 1, ThrottleTimeoutMs);
    QCOMPARE(bench.device.writtenFrames(), QVector<QByteArray>{frame});
}

void TestVoltmeterWidget::reading_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("texts");
    // Voltage1, Voltage2, Voltage3, reference, V2 - V1, V3 - V2; NaN where the reading has none.
    QTest::addColumn<QVector<double>>("values");
    // The count times 10 ms, in single precision as the board's own arithmetic.
    QTest::addColumn<float>("seconds");

    // NaN marks a missing value in the table. It never compares equal, even to itself, so the test
    // has to ask for it with isnan.
    const double none = std::nan("");
    // The inputs are sums of converter codes: 20480 * 3.3 / 4096 / 10 = 1.65 V. The reference does
    // not go through that scale but is a sum of millivolts: 33000 / 10 = 3300, shown as 3.300 V.
    QTest::newRow("three inputs") << readingPayload(10, {20480, 10240, 40960, 33000})
                                  << QStringList{"Voltage1:   1.650 V", "Voltage2:   0.825 V",
                                                 "Voltage3:   3.300 V", "Vdda:   3.300 V",
                                                 "V2 - V1:  -0.825V",   "V3 - V2:   2.475V"}
                                  << QVector<double>{1.65, 0.825, 3.3, 3.3, -0.825, 2.475}
                                  << 10 * 0.01f;
    // Averaging the codes first would give code 3333, shown as 2.685.
    QTest::newRow("sum converted before the division")
        << readingPayload(3, {10000, 0, 0, 9900})
        << QStringList{"Voltage1:   2.686 V", "Voltage2:   0.000 V", "Voltage3:   0.000 V",
                       "Vdda:   3.300 V",     "V2 - V1:  -2.686V",   "V3 - V2:   0.000V"}
        << QVector<double>{10000 * 3.3 / 4096 / 3, 0.0, 0.0, 3.3, -10000 * 3.3 / 4096 / 3, 0.0}
        << 3 * 0.01f;
    // -4096 over 2 samples is code -2048, or -1.65 V, and V2 - V1 becomes 0.825 + 1.65 = 2.475 V.
    // Read as unsigned, the first sum would be a huge positive voltage.
    QTest::newRow("signed sums") << readingPayload(2, {-4096, 2048, 8192, 6600})
                                 << QStringList{"Voltage1:  -1.650 V", "Voltage2:   0.825 V",
                                                "Voltage3:   3.300 V", "Vdda:   3.300 V",
                                                "V2 - V1:   2.475V",   "V3 - V2:   2.475V"}
                                 << QVector<double>{-1.65, 0.825, 3.3, 3.3, 2.475, 2.475}
                                 << 2 * 0.01f;
    // The number of words tells how many inputs there are, the last word being the reference. With
    // one input, both differences lack an operand and show dashes too.
    QTest::newRow("one input") << readingPayload(10, {20480, 33000})
                               << QStringList{"Voltage1:   1.650 V", "Voltage2:     --- V",
                                              "Voltage3:     --- V", "Vdda:   3.300 V",
                                              "V2 - V1:     ---V",   "V3 - V2:     ---V"}
                               << QVector<double>{1.65, none, none, 3.3, none, none} << 10 * 0.01f;
    // V2 - V1 has both its operands here, while V3 - V2 still lacks one.
    QTest::newRow("two inputs") << readingPayload(10, {20480, 10240, 33000})
                                << QStringList{"Voltage1:   1.650 V", "Voltage2:   0.825 V",
                                               "Voltage3:     --- V", "Vdda:   3.300 V",
                                               "V2 - V1:  -0.825V",   "V3 - V2:     ---V"}
                                << QVector<double>{1.65, 0.825, none, 3.3, -0.825, none}
                                << 10 * 0.01f;
    // Words between the third input and the last one are not read; the reference is the last.
    QTest::newRow("longer payload")
        << readingPayload(1, {2048, 1024, 4096, 99999, 3300})
        << QStringList{"Voltage1:   1.650 V", "Voltage2:   0.825 V", "Voltage3:   3.300 V",
                       "Vdda:   3.300 V",     "V2 - V1:  -0.825V",   "V3 - V2:   2.475V"}
        << QVector<double>{1.65, 0.825, 3.3, 3.3, -0.825, 2.475} << 1 * 0.01f;
}

// Each source in turn yields its value of the same reading; the recorder gets one row per
// reading, the time advancing by the reading's duration.
void TestVoltmeterWidget::reading() {
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, texts);
    QFETCH(QVector<double>, values);
    QFETCH(float, seconds);

    VoltmeterBench bench;
    QVERIFY(WidgetFinder::press(bench.recorder(), "Start"));
    QSignalSpy yields(bench.voltmeter.get(), &VoltmeterWidget::yieldVoltage);
    for (int source = 0; source < Sources; ++source) {
        bench.sourceBox()->setCurrentIndex(source);
        yields.clear();
        bench.receive(payload);
        QCOMPARE(bench.valueTexts(), texts);
        if (std::isnan(values.at(source))) {
            QVERIFY2(yields.isEmpty(), qPrintable(bench.sourceBox()->currentText()));
            continue;
        }
        QCOMPARE(yields.size(), 1);
        QCOMPARE(yields.at(0).at(0).toFloat(), float(values.at(source)));
        QCOMPARE(yields.at(0).at(1).toFloat(), seconds);
    }

    // Each reading lasts a whole number of the board's 10 ms samples; the times are the
    // decimal sums of those, without the drift of adding rounded binary steps.
    const int hundredths = qRound(seconds * 100.0f);
    QVector<double> times;
    for (int row = 0; row < Sources; ++row) {
        times.append(double(row * hundredths) / 100.0);
    }
    for (int channel = 0; channel < RecordedChannels; ++channel) {
        QCPGraph* graph = bench.recorderGraph(channel);
        if (std::isnan(values.at(channel))) {
            QCOMPARE(graph->dataCount(), 0);
            continue;
        }
        QCOMPARE(keysOf(graph), times);
        const QVector<double> recorded = valuesOf(graph);
        QCOMPARE(recorded.size(), Sources);
        for (double value : recorded) {
            QCOMPARE(float(value), float(values.at(channel)));
        }
    }
}

void TestVoltmeterWidget::ignoredTransfers_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("channel");
    const QByteArray example = readingPayload(10, {20480, 10240, 40960, 33000});
    // The smallest usable reading has a count, one input and the reference: 2 + 4 + 4 = 10 bytes.
    // The sizes stop at 9, one byte short of it, and include cuts inside a word and right after
    // one.
    for (int size : {0, 1, 2, 5, 6, 9}) {
        QTest::addRow("%d bytes", size) << example.left(size) << VoltmeterId;
    }
    // All the words are present, but with a count of 0 there is no average to form.
    QTest::newRow("no samples") << readingPayload(0, {20480, 10240, 40960, 33000}) << VoltmeterId;
    QTest::newRow("for the oscilloscope") << example << int(FunctionId::Scope);
}

// Sent first on a fresh protocol, so the payload's storage is exactly its size and a read past
// its end shows under the address sanitizer.
void TestVoltmeterWidget::ignoredTransfers() {
    QFETCH(QByteArray, payload);
    QFETCH(int, channel);
    VoltmeterBench bench;
    // Recording is on, as in reading(), so a transfer that was wrongly accepted could reach the
    // graphs checked below.
    QVERIFY(WidgetFinder::press(bench.recorder(), "Start"));
    QSignalSpy yields(bench.voltmeter.get(), &VoltmeterWidget::yieldVoltage);
    bench.receive(payload, channel);

    QCOMPARE(bench.valueTexts(), InitialTexts);
    QVERIFY(yields.isEmpty());
    for (int channelIndex = 0; channelIndex < RecordedChannels; ++channelIndex) {
        QCOMPARE(bench.recorderGraph(channelIndex)->dataCount(), 0);
    }
}

// A sweep starts the voltmeter and takes the selected value of the readings as its input.
// The sweep measures the source chosen in the voltmeter and names it. Each step stores the first
// reading that the board took entirely after the output changed; one that arrives at once was
// taken, at least in part, before, and the step waits for the next.
void TestVoltmeterWidget::dcAnalysisMeasuresTheSelectedSource() {
    // A reading of one sample takes the board 10 ms; the host allows 5 ms for the link.
    constexpr int OneSampleReadingMs = 15;
    VoltmeterBench bench;
    bench.sourceBox()->setCurrentIndex(5);
    ResponseMeasurement* dcAnalysis = bench.dcAnalysis();
    QCOMPARE(dcAnalysis->findChild<QLabel*>("sourceLabel")->text(),
             QStringLiteral("Measures: V3 - V2"));
    QVERIFY(WidgetFinder::press(dcAnalysis, "Start"));
    QElapsedTimer sinceOutput;
    sinceOutput.start();
    QCOMPARE(bench.device.writtenFrames(), QVector<QByteArray>{command('S', 1)});
    QCPGraph* response = dcAnalysis->findChild<ExtendedPlot*>()->graph(0);

    bench.receive(readingPayload(1, {2048, 0, 2048, 3300}));
    STEP(fireStep(dcAnalysis));
    QCOMPARE(response->dataCount(), 0);

    QTRY_VERIFY(sinceOutput.elapsed() > OneSampleReadingMs);
    bench.receive(readingPayload(1, {2048, 1024, 4096, 3300}));
    // The first step was at 0 V, where the steps still to come also stand.
    QCOMPARE(response->dataCount(), 100);
    QCOMPARE(valuesOf(response).count(double(2.475f)), 1);
    QCOMPARE(valuesOf(response).count(double(1.65f)), 0);
    QVERIFY(dcAnalysis->findChild<QTimer*>("stepTimer")->isActive());
}

// With the generator attached, a sweep starts the voltmeter, then the generator, and sets each
// step's voltage as the generator's fixed output.
void TestVoltmeterWidget::dcAnalysisDrivesTheGenerator() {
    VoltmeterBench bench;
    // Built after the bench emptied the device, so anything its construction sent would appear in
    // the exact frame list below.
    GeneratorWidget generator(&bench.protocol, FunctionId::Generator);
    bench.voltmeter->setGenerator(&generator);
    ResponseMeasurement* dcAnalysis = bench.dcAnalysis();

    QVERIFY(WidgetFinder::press(dcAnalysis, "Start"));
    const QByteArray fixedZero = command('V', 0, FunctionId::Generator);
    // The switch turned on and the direct call each send the first step's voltage.
    QCOMPARE(bench.device.writtenFrames(),
             (QVector<QByteArray>{command('S', 1), command('S', 1, FunctionId::Generator),
                                  fixedZero, fixedZero}));

    bench.device.clearWritten();
    STEP(fireStep(dcAnalysis));
    const QVector<QByteArray> frames = bench.device.writtenFrames();
    // A later step sends only its voltage; neither the voltmeter nor the generator is started
    // again.
    QCOMPARE(frames.size(), 1);
    // The second of 100 steps from 0 to 3.3 V is 3.3 / 99 V, 1/99 of the 65536 codes of full
    // scale; the single-precision step lands just under 662.
    QCOMPARE(frames.at(0), command('V', 661, FunctionId::Generator));
}

void TestVoltmeterWidget::logsEveryReading_data() {
    reading_data();
}

// Each reading is a row in the file as soon as it is shown: the file is read back while the log
// runs. A value the reading lacks leaves its field empty.
void TestVoltmeterWidget::logsEveryReading() {
    QFETCH(QByteArray, payload);
    QFETCH(QVector<double>, values);
    QTemporaryDir folder;
    const QString fileName = folder.filePath("volts.csv");
    VoltmeterBench bench;
    QVERIFY(bench.startLog(fileName));
    QVERIFY(WidgetFinder::button(bench.voltmeter.get(), "Stop logging"));
    QCOMPARE(fileLines(fileName), QList<QByteArray>{LogHeader});

    constexpr int Readings = 3;
    for (int row = 1; row <= Readings; ++row) {
        bench.receive(payload);
        const QList<QByteArray> lines = fileLines(fileName);
        QCOMPARE(lines.size(), 1 + row);
        const QList<QByteArray> fields = lines.last().split(',');
        QCOMPARE(fields.size(), 2 + Sources);
        for (int i = 0; i < Sources; ++i) {
            const QByteArray& field = fields.at(2 + i);
            if (std::isnan(values.at(i))) {
                QVERIFY2(field.isEmpty(), field.constData());
            } else {
                QVERIFY2(qAbs(field.toDouble() - values.at(i)) <= LoggedVoltsTolerance,
                         field.constData());
            }
        }
    }
}

void TestVoltmeterWidget::logStops_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Stop logging") << "Stop logging";
    QTest::newRow("the voltmeter's Stop") << "Stop";
    QTest::newRow("the board goes") << "board";
}

// A log holds one run of one board; readings after its end are not written.
void TestVoltmeterWidget::logStops() {
    QFETCH(QString, how);
    QTemporaryDir folder;
    const QString fileName = folder.filePath("volts.csv");
    VoltmeterBench bench;
    QVERIFY(bench.startLog(fileName));
    bench.receive(SteadyReading);
    if (how == "board") {
        bench.protocol.setDevice(nullptr);
    } else {
        QVERIFY(WidgetFinder::press(bench.voltmeter.get(), how));
    }
    QVERIFY(WidgetFinder::button(bench.voltmeter.get(), "Log to file…"));
    QVERIFY2(bench.logStatus()->text().startsWith("Logged to volts.csv: rows 1 in 0:00:"),
             qPrintable(bench.logStatus()->text()));
    bench.protocol.setDevice(&bench.device);
    bench.receive(SteadyReading);
    QCOMPARE(fileLines(fileName).size(), 2);
}

void TestVoltmeterWidget::aCancelledQuestionStartsNoLog() {
    VoltmeterBench bench;
    FileAnswers answers;
    answers.cancel();
    QVERIFY(WidgetFinder::press(bench.voltmeter.get(), "Log to file…"));
    QCOMPARE(answers.count(), 1);
    QVERIFY(WidgetFinder::button(bench.voltmeter.get(), "Log to file…"));
    QVERIFY(bench.logStatus()->isHidden());
    bench.receive(SteadyReading);
}

void TestVoltmeterWidget::aFileThatFailsStopsTheLog_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("a full disk") << "full";
    QTest::newRow("its folder removed") << "removed";
}

// The message names the file and goes to the user once, in a box and in the window; the log
// button is ready for a new file.
void TestVoltmeterWidget::aFileThatFailsStopsTheLog() {
    QFETCH(QString, failure);
    QTemporaryDir parent;
    const QString folder = parent.filePath("logs");
    QVERIFY(QDir().mkpath(folder));
    QString fileName = folder + "/volts.csv";
    if (failure == "full") {
        fileName = QStringLiteral("/dev/full");
        if (!QFile::exists(fileName)) {
            QSKIP("no /dev/full here");
        }
    }
    VoltmeterBench bench;
    MessageBoxCatcher boxes;
    if (failure == "full") {
        QVERIFY(bench.startLog(fileName));
    } else {
        QVERIFY(bench.startLog(fileName));
        bench.receive(SteadyReading);
        QVERIFY(QDir(folder).removeRecursively());
        bench.receive(SteadyReading);
    }
    QTRY_COMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts().at(0).contains(fileName), qPrintable(boxes.texts().at(0)));
    QCOMPARE(bench.logStatus()->text(), boxes.texts().at(0));
    QVERIFY(bench.logStatus()->isVisible() || !bench.voltmeter->isVisible());
    QVERIFY(WidgetFinder::button(bench.voltmeter.get(), "Log to file…"));
    bench.receive(SteadyReading);
    QCOMPARE(boxes.texts().size(), 1);
}

// A name that looks like markup or holds argument markers is shown as it is.
void TestVoltmeterWidget::theLogsFileNameIsPlainText() {
    QTemporaryDir folder;
    const QString name = QStringLiteral("<b>volts<i> %2 %3.csv");
    VoltmeterBench bench;
    QVERIFY(bench.startLog(folder.filePath(name)));
    bench.receive(SteadyReading);
    QCOMPARE(bench.logStatus()->textFormat(), Qt::PlainText);
    QTRY_VERIFY2(
        bench.logStatus()->text().startsWith("Logging to " + name + ": rows 1, running 0:00:"),
        qPrintable(bench.logStatus()->text()));
    // The tooltip, read as a tooltip reads it, names the whole path as it is.
    const QString tip = bench.logStatus()->toolTip();
    QTextDocument shown;
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    QCOMPARE(shown.toPlainText(),
             QDir::toNativeSeparators(QFileInfo(folder.filePath(name)).absoluteFilePath()));
}

// Creates the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestVoltmeterWidget)
#include "tst_voltmeterwidget.moc"
