// The voltmeter and its DC analysis against the simulated board, served on a pseudo-terminal by
// the standalone board program and opened by the main window through the real serial port. The
// board wires the generator's output to input 1, and through a diode and a 1 kOhm resistor to
// input 2.

#include "Application.h"
#include "ButtonHit.h"
#include "ControlEntry.h"
#include "ExtendedPlot.h"
#include "FileAnswers.h"
#include "GeneratorWidget.h"
#include "GraphPoints.h"
#include "ResponseMeasurement.h"
#include "SliderControl.h"
#include "TestStep.h"
#include "ViewerOnBoard.h"
#include "VoltmeterWidget.h"
#include "WidgetFinder.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

constexpr int BoardTimeoutMs = ViewerOnBoard::AnswerTimeoutMs;
constexpr int SweepTimeoutMs = 60000;
constexpr int SteadyReadings = 10;
constexpr int Voltage2Source = 1;
// The sweep's defaults: 100 steps from 0 V to 3.3 V.
constexpr int SweepSteps = 100;

constexpr double FixedVolts = 1.0;
constexpr double SupplyVolts = 3.3;
// The converter's noise is a few codes of 0.8 mV.
constexpr double ReadingTolerance = 0.01;

// The diode lets almost nothing through below this output; above its knee the resistor sees the
// output less a forward drop of about 0.6 V.
constexpr double BelowKnee = 0.3;
constexpr double NoiseVolts = 0.01;
constexpr double AboveKnee = 1.5;
// A reading taken a few steps late shows the lower output of an earlier step, so the drop may
// look larger than it is, never smaller than the diode's own.
constexpr double LeastDrop = 0.3;
constexpr double MostDrop = 1.0;
constexpr double LeastRise = 1.0;

// The number in a value label such as "Voltage1:   1.000 V".
double labelVolts(const QLabel* label) {
    const QRegularExpressionMatch match =
        QRegularExpression(R"(:\s*(-?[0-9.]+) ?V$)").match(label->text());
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

SliderControl* controlCaptioned(const QWidget* window, const QString& caption) {
    const auto controls = window->findChildren<SliderControl*>();
    for (SliderControl* control : controls) {
        if (control->findChild<QLabel*>()->text().trimmed() == caption) {
            return control;
        }
    }
    return nullptr;
}

} // namespace

class TestVoltmeterEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsTheGeneratorsFixedVoltage();
    void dcAnalysisDrawsTheDiodeCurve();
    void dcAnalysisWaitsForReadingsTakenAfterEachStep();
    void aLogKeepsEveryReadingUntilTheBoardIsPulled();

private:
    void openInstrument(const QString& button, QWidget* instrument);
    void openDcAnalysis();
    void sweep();
    QLabel* valueLabel(int index) const;

    ViewerOnBoard viewer;
    VoltmeterWidget* voltmeter = nullptr;
    GeneratorWidget* generator = nullptr;
    ResponseMeasurement* dcAnalysis = nullptr;
    // The outputs that the last sweep set and the inputs it read, as its curve shows them.
    QVector<double> outputs;
    QVector<double> inputs;
};

void TestVoltmeterEndToEnd::init() {
    STEP(viewer.start());
    voltmeter = WidgetFinder::topLevel<VoltmeterWidget>();
    generator = WidgetFinder::topLevel<GeneratorWidget>();
    QVERIFY(voltmeter && generator);
    STEP(viewer.connect());
}

void TestVoltmeterEndToEnd::cleanup() {
    viewer.stop();
    voltmeter = nullptr;
    generator = nullptr;
    dcAnalysis = nullptr;
    outputs.clear();
    inputs.clear();
}

void TestVoltmeterEndToEnd::openInstrument(const QString& button, QWidget* instrument) {
    QVERIFY(WidgetFinder::press(viewer.window(), button));
    QVERIFY(instrument->isVisible());
}

// From the voltmeter's own button, as the user opens it.
void TestVoltmeterEndToEnd::openDcAnalysis() {
    QVERIFY(WidgetFinder::press(voltmeter, "Show DC analysis"));
    dcAnalysis = WidgetFinder::topLevel<ResponseMeasurement>();
    QVERIFY(dcAnalysis && dcAnalysis->isVisible());
}

void TestVoltmeterEndToEnd::sweep() {
    QSignalSpy finished(dcAnalysis, &ResponseMeasurement::finished);
    QVERIFY(WidgetFinder::press(dcAnalysis, "Start"));
    QVERIFY(finished.wait(SweepTimeoutMs));
    QCPGraph* curve = dcAnalysis->findChild<ExtendedPlot*>()->graph(0);
    outputs = keysOf(curve);
    inputs = valuesOf(curve);
}

QLabel* TestVoltmeterEndToEnd::valueLabel(int index) const {
    return qobject_cast<QLabel*>(voltmeter->layout()->itemAt(index)->widget());
}

void TestVoltmeterEndToEnd::showsTheGeneratorsFixedVoltage() {
    STEP(openInstrument("Generator", generator));
    SliderControl* voltage = controlCaptioned(generator, "Voltage:");
    QVERIFY(voltage);
    typeValue(voltage, QString::number(FixedVolts));
    clickButton(WidgetFinder::checkBox(generator, "Force fixed voltage"));
    QVERIFY(WidgetFinder::press(generator, "Start"));

    STEP(openInstrument("Volt meter", voltmeter));
    QSignalSpy readings(voltmeter, &VoltmeterWidget::yieldVoltage);
    QVERIFY(WidgetFinder::press(voltmeter, "Start"));
    QTRY_VERIFY_WITH_TIMEOUT(!readings.isEmpty() && qAbs(readings.last().at(0).toDouble() -
                                                         FixedVolts) < ReadingTolerance,
                             BoardTimeoutMs);

    // Once the output has settled every reading shows it.
    readings.clear();
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= SteadyReadings, BoardTimeoutMs);
    for (const QList<QVariant>& reading : qAsConst(readings)) {
        QVERIFY(qAbs(reading.at(0).toDouble() - FixedVolts) < ReadingTolerance);
    }
    QVERIFY(qAbs(labelVolts(valueLabel(0)) - FixedVolts) < ReadingTolerance);
    QCOMPARE(labelVolts(valueLabel(3)), SupplyVolts);
}

void TestVoltmeterEndToEnd::dcAnalysisDrawsTheDiodeCurve() {
    STEP(openInstrument("Volt meter", voltmeter));
    voltmeter->findChild<QComboBox*>()->setCurrentIndex(Voltage2Source);
    STEP(openDcAnalysis());
    STEP(sweep());
    QCOMPARE(outputs.size(), SweepSteps);
    QVERIFY(outputs.first() == 0.0 && qAbs(outputs.last() - SupplyVolts) < 1e-4);
    double firstAboveKnee = std::nan("");
    for (int i = 0; i < outputs.size(); ++i) {
        const QString point = QStringLiteral("%1 V gave %2 V").arg(outputs.at(i)).arg(inputs.at(i));
        if (outputs.at(i) <= BelowKnee) {
            QVERIFY2(qAbs(inputs.at(i)) < NoiseVolts, qPrintable(point));
        } else if (outputs.at(i) >= AboveKnee) {
            QVERIFY2(inputs.at(i) > outputs.at(i) - MostDrop &&
                         inputs.at(i) < outputs.at(i) - LeastDrop,
                     qPrintable(point));
            if (std::isnan(firstAboveKnee)) {
                firstAboveKnee = inputs.at(i);
            }
        }
    }
    QVERIFY(inputs.last() - firstAboveKnee > LeastRise);
}

// Readings of 10 samples come every 100 ms, five times slower than the sweep's default delay:
// each step still stores a reading of its own output, not one of an earlier step.
void TestVoltmeterEndToEnd::dcAnalysisWaitsForReadingsTakenAfterEachStep() {
    constexpr int SlowReadingSamples = 10;
    constexpr int FewSteps = 6;
    STEP(openInstrument("Volt meter", voltmeter));
    QVERIFY(typeAndSend(voltmeter->findChild<SliderControl*>("samplesControl"),
                        QString::number(SlowReadingSamples), BoardTimeoutMs));
    STEP(openDcAnalysis());
    QCOMPARE(dcAnalysis->findChild<QLabel*>("sourceLabel")->text(),
             QStringLiteral("Measures: Voltage1"));
    QVERIFY(typeValue(dcAnalysis->findChild<SliderControl*>("stepsControl"),
                      QString::number(FewSteps)));
    STEP(sweep());
    QCOMPARE(outputs.size(), FewSteps);
    for (int i = 0; i < outputs.size(); ++i) {
        QVERIFY2(qAbs(inputs.at(i) - outputs.at(i)) < ReadingTolerance,
                 qPrintable(QStringLiteral("%1 V gave %2 V").arg(outputs.at(i)).arg(inputs.at(i))));
    }
}

// The board's power goes while the log runs: the log ends with the connection, and the file holds
// a whole row for every reading the window took, the last included.
void TestVoltmeterEndToEnd::aLogKeepsEveryReadingUntilTheBoardIsPulled() {
    constexpr int LoggedReadings = 20;
    QTemporaryDir folder;
    const QString fileName = folder.filePath("volts.csv");
    STEP(openInstrument("Volt meter", voltmeter));
    {
        FileAnswers answers;
        answers.choose(fileName);
        QVERIFY(WidgetFinder::press(voltmeter, "Log to file…"));
        QCOMPARE(answers.count(), 1);
    }
    QSignalSpy readings(voltmeter, &VoltmeterWidget::yieldVoltage);
    QVERIFY(WidgetFinder::press(voltmeter, "Start"));
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= LoggedReadings, BoardTimeoutMs);

    viewer.board().kill();
    QTRY_VERIFY_WITH_TIMEOUT(WidgetFinder::button(voltmeter, "Log to file…"), BoardTimeoutMs);
    const int taken = readings.size();
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    QVERIFY(contents.endsWith("\r\n"));
    const QList<QByteArray> lines = contents.trimmed().split('\n');
    QCOMPARE(lines.size(), 1 + taken);
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).trimmed().split(',');
        QCOMPARE(fields.size(), 8);
        QCOMPARE(fields.at(5).toDouble(), SupplyVolts);
    }
}

QTEST_MAIN(TestVoltmeterEndToEnd)
#include "tst_voltmeterendtoend.moc"
