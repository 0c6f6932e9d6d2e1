// The generator, the PWM output, the PWM input and the pulse counter against the simulated
// board, served on a pseudo-terminal by the standalone board program and opened by the main
// window through the real serial port. The board wires the generator to oscilloscope channel 1
// and the PWM output to the PWM input and the pulse counter.

#include "Application.h"
#include "ButtonHit.h"
#include "ControlEntry.h"
#include "FrequencyControl.h"
#include "GeneratorWidget.h"
#include "MainWindowView.h"
#include "PWMInputWidget.h"
#include "PWMWidget.h"
#include "PulseCounterWidget.h"
#include "RunLight.h"
#include "ScopeWidget.h"
#include "SliderControl.h"
#include "TestStep.h"
#include "ViewerOnBoard.h"
#include "VoltmeterWidget.h"
#include "WidgetFinder.h"

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

constexpr int BoardTimeoutMs = ViewerOnBoard::AnswerTimeoutMs;
constexpr double FullScaleVolts = 3.3;

// A 1 kHz sine at 50 % amplitude and no offset: 0 V to half of full scale, in the board's own
// 65535ths of it. Sampled at 100 kHz, 1000 samples hold ten whole periods, so that their average
// is the sine's middle.
constexpr double SineSpanVolts = 32767 * FullScaleVolts / 65535;
// 1.0 V as the fixed voltage's 65536ths of full scale.
constexpr double FixedVolts = 19859 * FullScaleVolts / 65536;
// Room for the converters' noise of a few codes and for sampling next to a peak.
constexpr double VoltsTolerance = 0.01;

// The number of a statistics label such as "Average:  1.6500 V".
double labelVolts(const QLabel* label) {
    const QRegularExpressionMatch match =
        QRegularExpression(R"(:\s*(-?[0-9.]+) V$)").match(label->text());
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

bool pressButton(const QWidget* window, const QString& caption) {
    return WidgetFinder::press(window, caption);
}

} // namespace

using WidgetFinder::labelStartingWith;

class TestInstrumentsEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void generatorDrivesScopeChannel1();
    void pwmOutputReachesPwmInputAndCounter();
    void nothingStaysRunningAfterTheBoardGoes_data();
    void nothingStaysRunningAfterTheBoardGoes();

private:
    // Opens an instrument window from its button in the main window.
    template <typename Window> Window* openInstrument(const QString& caption);
    bool scopeShows(double average, double maximum, double minimum) const;
    QString scopeStatistics() const;

    ViewerOnBoard viewer;
    ScopeWidget* scope = nullptr;
};

void TestInstrumentsEndToEnd::init() {
    STEP(viewer.start());
    STEP(viewer.connect());
    QTRY_VERIFY_WITH_TIMEOUT(labelStartingWith(viewer.window(), "Device: simulated_board"),
                             BoardTimeoutMs);
}

void TestInstrumentsEndToEnd::cleanup() {
    viewer.stop();
    scope = nullptr;
}

template <typename Window> Window* TestInstrumentsEndToEnd::openInstrument(const QString& caption) {
    if (!pressButton(viewer.window(), caption))
        return nullptr;
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<Window*>(candidate))
            return found->isVisible() ? found : nullptr;
    }
    return nullptr;
}

bool TestInstrumentsEndToEnd::scopeShows(double average, double maximum, double minimum) const {
    const QVector<QPair<QString, double>> expected{
        {"Average:", average}, {"Max:", maximum}, {"Min:", minimum}};
    for (const auto& entry : expected) {
        if (!(std::fabs(labelVolts(labelStartingWith(scope, entry.first)) - entry.second) <
              VoltsTolerance))
            return false;
    }
    return true;
}

QString TestInstrumentsEndToEnd::scopeStatistics() const {
    QStringList texts;
    for (const char* prefix : {"Average:", "Max:", "Min:"})
        texts.append(labelStartingWith(scope, prefix)->text());
    return texts.join(", ");
}

void TestInstrumentsEndToEnd::generatorDrivesScopeChannel1() {
    auto* generator = openInstrument<GeneratorWidget>("Generator");
    QVERIFY(generator);
    QVERIFY(typeAndSend(generator->findChild<FrequencyControl*>("frequencyControl"), "1000",
                        BoardTimeoutMs));
    QVERIFY(
        typeAndSend(generator->findChild<SliderControl*>("amplitudeSlider"), "50", BoardTimeoutMs));
    QVERIFY(pressButton(generator, "Start"));

    scope = openInstrument<ScopeWidget>("Oscilloscope");
    QVERIFY(scope);
    // A fixed voltage never crosses the trigger level.
    clickButton(WidgetFinder::checkBox(scope, "Auto trigger"));
    QVERIFY(typeAndSend(scope->findChild<FrequencyControl*>("sampleRateControl"), "100000",
                        BoardTimeoutMs));
    QVERIFY(typeAndSend(scope->findChild<SliderControl*>("bufferSlider"), "1000", BoardTimeoutMs));
    QVERIFY(pressButton(scope, "Start"));
    QTRY_VERIFY2_WITH_TIMEOUT(scopeShows(SineSpanVolts / 2, SineSpanVolts, 0.0),
                              qPrintable(scopeStatistics()), BoardTimeoutMs);

    QVERIFY(
        typeAndSend(generator->findChild<SliderControl*>("voltageSlider"), "1.0", BoardTimeoutMs));
    clickButton(WidgetFinder::checkBox(generator, "Force fixed voltage"));
    QTRY_VERIFY2_WITH_TIMEOUT(scopeShows(FixedVolts, FixedVolts, FixedVolts),
                              qPrintable(scopeStatistics()), BoardTimeoutMs);
}

void TestInstrumentsEndToEnd::pwmOutputReachesPwmInputAndCounter() {
    auto* pwm = openInstrument<PWMWidget>("PWM output");
    QVERIFY(pwm);
    QVERIFY(typeAndSend(pwm->findChild<FrequencyControl*>("frequencyControl"), "10000",
                        BoardTimeoutMs));
    QVERIFY(typeAndSend(pwm->findChild<SliderControl*>("dutyCycleSlider"), "25", BoardTimeoutMs));
    QVERIFY(pressButton(pwm, "Start"));
    // The board answers the frequency with its clock and divisor: 72 MHz / 7200.
    QTRY_VERIFY_WITH_TIMEOUT(labelStartingWith(pwm, "Real value: 10.000000 k"), BoardTimeoutMs);

    auto* input = openInstrument<PWMInputWidget>("PWM input");
    QVERIFY(input);
    QSignalSpy inputFrequencies(input, &PWMInputWidget::yieldFrequency);
    QVERIFY(pressButton(input, "Start"));
    auto* counter = openInstrument<PulseCounterWidget>("Pulse counter");
    QVERIFY(counter);
    QSignalSpy counterFrequencies(counter, &PulseCounterWidget::yieldFrequency);
    QVERIFY(pressButton(counter, "Start"));

    QTRY_VERIFY_WITH_TIMEOUT(labelStartingWith(input, "Frequency:  10.000 kHz \u00B1 "),
                             BoardTimeoutMs);
    QVERIFY(labelStartingWith(input, "Duty cycle: 25.0 %"));
    QCOMPARE(inputFrequencies.last().first().toFloat(), 10000.0f);
    QCOMPARE(runLightText(input), QStringLiteral("Running"));

    QTRY_VERIFY_WITH_TIMEOUT(labelStartingWith(counter, "Frequency:  10.000 kHz"), BoardTimeoutMs);
    QCOMPARE(counterFrequencies.last().first().toFloat(), 10000.0f);
    QCOMPARE(runLightText(counter), QStringLiteral("Running"));
}

void TestInstrumentsEndToEnd::nothingStaysRunningAfterTheBoardGoes_data() {
    QTest::addColumn<QString>("event");
    // The instruments that the board's next configuration, "analog_only", no longer offers.
    QTest::addColumn<QStringList>("notOffered");

    QTest::newRow("Disconnect") << "Disconnect" << QStringList{};
    QTest::newRow("lost board") << "lost" << QStringList{};
    QTest::newRow("Next configuration")
        << "Next configuration" << QStringList{"PWM output", "PWM input", "Pulse counter"};
}

// Every instrument running with its readings on screen; then the board goes, or starts afresh
// in another configuration: no window shows a running instrument, no reading from before stays
// (after a configuration change a reading the board took before it may still come), and an
// instrument the board no longer offers says so.
void TestInstrumentsEndToEnd::nothingStaysRunningAfterTheBoardGoes() {
    QFETCH(QString, event);
    QFETCH(QStringList, notOffered);
    QList<QWidget*> windows;
    for (const QString& caption : MainWindowView::instrumentCaptions()) {
        QVERIFY(pressButton(viewer.window(), caption));
        QWidget* instrument = nullptr;
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            if (candidate->windowTitle() == caption && candidate->isVisible())
                instrument = candidate;
        }
        QVERIFY2(instrument, qPrintable(caption));
        if (caption == "Oscilloscope")
            clickButton(WidgetFinder::checkBox(instrument, "Auto trigger"));
        QVERIFY(pressButton(instrument, "Start"));
        windows.append(instrument);
    }
    for (QWidget* instrument : windows) {
        QTRY_COMPARE_WITH_TIMEOUT(runLightText(instrument), QStringLiteral("Running"),
                                  BoardTimeoutMs);
        QVERIFY(!instrument->findChild<QLabel*>("offerNotice")->isVisibleTo(instrument));
    }
    const QVector<QPair<QWidget*, QString>> readings{
        {windows[3], "Frequency: "}, {windows[4], "Voltage1: "}, {windows[5], "Frequency: "}};
    for (const auto& [instrument, prefix] : readings)
        QTRY_VERIFY_WITH_TIMEOUT(labelStartingWith(instrument, prefix), BoardTimeoutMs);

    if (event == "lost")
        viewer.board().kill();
    else
        QVERIFY(pressButton(viewer.window(), event));

    for (QWidget* instrument : windows) {
        QTRY_COMPARE_WITH_TIMEOUT(runLightText(instrument), QStringLiteral("Stopped"),
                                  BoardTimeoutMs);
    }
    if (notOffered.isEmpty()) {
        for (const auto& [instrument, prefix] : readings)
            QVERIFY2(!labelStartingWith(instrument, prefix), qPrintable(prefix));
        return;
    }
    for (QWidget* instrument : windows) {
        const bool offered = !notOffered.contains(instrument->windowTitle());
        QTRY_COMPARE_WITH_TIMEOUT(
            instrument->findChild<QLabel*>("offerNotice")->isVisibleTo(instrument), !offered,
            BoardTimeoutMs);
    }
}

QTEST_MAIN(TestInstrumentsEndToEnd)
#include "tst_instrumentsendtoend.moc"
