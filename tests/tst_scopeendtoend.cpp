// The oscilloscope against the simulated board, served on a pseudo-terminal by the standalone
// board program and opened by the main window through the real serial port.

#include "Application.h"
#include "BoardHardware.h"
#include "ButtonHit.h"
#include "ChannelReadings.h"
#include "ChannelSelector.h"
#include "ControlEntry.h"
#include "ExtendedPlot.h"
#include "FrequencyControl.h"
#include "GeneratorWidget.h"
#include "PWMWidget.h"
#include "ProtocolCodes.h"
#include "RunLight.h"
#include "ScopeWidget.h"
#include "SliderControl.h"
#include "TestStep.h"
#include "ViewerOnBoard.h"
#include "VoltmeterWidget.h"
#include "WidgetFinder.h"
#include "WireFrames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

namespace {

constexpr int BoardTimeoutMs = ViewerOnBoard::AnswerTimeoutMs;
// A board that went on after a single capture would send its next one within a capture's time
// (well under a fifth of a second here); the test lets the board run several times as long.
constexpr double SecondCaptureSeconds = 0.8;
// The board sends what falls due in the order of its own time: readings of a tenth of a second
// each tell when that much has run, and with it every capture due meanwhile has come.
constexpr int ShortReadingSamples = 10;

// The generator makes a 500 Hz sine from 0.825 V to 2.475 V, which the board wires to channel 1.
constexpr double FullScale = 3.3;
constexpr double SettingScale = 65535.0;
constexpr quint32 OffsetSetting = 16384;
constexpr quint32 AmplitudeSetting = 32768;
constexpr quint32 SineShape = 0;
constexpr double SineHertz = 500.0;
constexpr double PhaseSteps = 4294967296.0;
constexpr double GeneratorClockHertz = 1e6;
// Room for the converter's noise, the sampling of the peaks and a part of a period.
constexpr double VoltsTolerance = 0.03;

constexpr int RequestedRate = 7000;
constexpr int RequestedSamples = 1400;
// Neither is a whole division of the board's clock, so each shows the board's answer.
constexpr int ResyncRate = 11000;

// The generator far faster than the sampling, for as long as a user lets it run, then slow. The
// board's search for a trigger event must keep up with its samples whatever the signal does;
// the faster the sampling, the surer a search that falls behind shows.
constexpr int WatchRate = 100000;
constexpr int FastHertz = 2000000;
constexpr int SlowHertz = 100;
constexpr double FastRunSeconds = 2.5;
// Readings of the voltmeter's most samples, 2.56 s each.
constexpr int LongReadingSamples = 256;
// A capture of the slow sine spans most of the range; one of the aliased fast signal hardly any.
constexpr double SlowSineSpanVolts = 2.0;

// The board wires its PWM output, 100 Hz at power-up, to channel 2; sampled at 20 kSa/s a period
// is 200 samples, so the duty cycle is read to half a percent.
constexpr int PwmChannel = 1;
constexpr double PwmHertz = 100.0;
constexpr int PwmSampleRate = 20000;
constexpr double PwmDuty = 0.25;
constexpr double DutyTolerance = 0.005;

double sineBase() {
    return OffsetSetting * FullScale / SettingScale;
}
double sineSpan() {
    return AmplitudeSetting * FullScale / SettingScale;
}

// The number in a statistics label such as "Average:  1.6500 V".
double labelVolts(const QString& text) {
    const QRegularExpressionMatch match = QRegularExpression(R"(:\s*(-?[0-9.]+) V$)").match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

// The rate that the board makes of a requested one: its clock divided by a whole number.
float boardRate(int requested) {
    const double clock = BoardHardware::TimerClockHertz;
    return float(clock / std::round(clock / requested));
}

} // namespace

using WidgetFinder::button;
using WidgetFinder::checkBox;
using WidgetFinder::press;
using WidgetFinder::topLevel;

class TestScopeEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void capturesFollowTheGeneratorAndTheSettings();
    void aFastGeneratorLeavesTheTriggerOnTime();
    void dutyCycleOfThePwmOnItsChannel();

private:
    void connectAndOpenScope();
    void driveGenerator();
    void setSampleRate(int requested);
    void letTheBoardRun(double seconds, int readingSamples);
    QLabel* labelStartingWith(const QString& prefix) const;
    QString lightText() const;

    ViewerOnBoard viewer;
    ScopeWidget* scope = nullptr;
};

void TestScopeEndToEnd::init() {
    STEP(viewer.start());
}

void TestScopeEndToEnd::cleanup() {
    viewer.stop();
    scope = nullptr;
}

QLabel* TestScopeEndToEnd::labelStartingWith(const QString& prefix) const {
    return WidgetFinder::labelStartingWith(scope, prefix);
}

QString TestScopeEndToEnd::lightText() const {
    return runLightText(scope);
}

void TestScopeEndToEnd::connectAndOpenScope() {
    STEP(viewer.connect());
    STEP(viewer.openScope());
    scope = viewer.scope();
}

// A second lead on the board's serial line sets the generator as its own window would.
void TestScopeEndToEnd::driveGenerator() {
    const int lead =
        ::open(viewer.board().portPath().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
    QVERIFY(lead >= 0);
    const quint32 phaseIncrement =
        quint32(std::floor(SineHertz * PhaseSteps / GeneratorClockHertz + 0.5));
    QByteArray frames;
    frames +=
        WireFrames::commandFrame(Command::Generator::Waveform, FunctionId::Generator, SineShape);
    frames += WireFrames::commandFrame(Command::Generator::PhaseIncrement, FunctionId::Generator,
                                       phaseIncrement);
    frames +=
        WireFrames::commandFrame(Command::Generator::Offset, FunctionId::Generator, OffsetSetting);
    frames += WireFrames::commandFrame(Command::Generator::Amplitude, FunctionId::Generator,
                                       AmplitudeSetting);
    frames += WireFrames::commandFrame(Command::Generator::FreeVoltage, FunctionId::Generator, 0);
    frames += WireFrames::commandFrame(Command::Generator::Run, FunctionId::Generator,
                                       Command::RunValue::Start);
    const ssize_t written = ::write(lead, frames.constData(), size_t(frames.size()));
    ::close(lead);
    QCOMPARE(written, ssize_t(frames.size()));
}

// The board cannot divide its clock down to every rate exactly and answers with what it does
// make; the control shows that answer.
void TestScopeEndToEnd::setSampleRate(int requested) {
    auto* rate = scope->findChild<FrequencyControl*>("sampleRateControl");
    QVERIFY(typeValue(rate, QString::number(requested)));
    const float realRate = boardRate(requested);
    QVERIFY(realRate != float(requested));
    QTRY_COMPARE_WITH_TIMEOUT(rate->getValue(), realRate, BoardTimeoutMs);
}

void TestScopeEndToEnd::capturesFollowTheGeneratorAndTheSettings() {
    STEP(connectAndOpenScope());
    STEP(driveGenerator());
    STEP(setSampleRate(RequestedRate));
    const float realRate = boardRate(RequestedRate);

    QVERIFY(typeValue(scope->findChild<SliderControl*>("bufferSlider"),
                      QString::number(RequestedSamples)));

    QSignalSpy averages(scope, &ScopeWidget::yieldAverageVoltage);
    STEP(press(button(scope, "Start")));
    QTRY_VERIFY_WITH_TIMEOUT(averages.size() >= 3, BoardTimeoutMs);
    QCOMPARE(lightText(), QStringLiteral("Running"));
    QCOMPARE(labelStartingWith("Samples:")->text(),
             QStringLiteral("Samples: %1").arg(RequestedSamples));
    auto* plot = scope->findChild<ExtendedPlot*>();
    QCOMPARE(plot->graph(0)->dataCount(), RequestedSamples);
    QVERIFY(qAbs(plot->xAxis->range().upper - RequestedSamples / (realRate / 1000.0)) < 0.01);

    QVERIFY(qAbs(labelVolts(labelStartingWith("Average:")->text()) -
                 (sineBase() + sineSpan() / 2)) < VoltsTolerance);
    QVERIFY(qAbs(labelVolts(labelStartingWith("Max:")->text()) - (sineBase() + sineSpan())) <
            VoltsTolerance);
    QVERIFY(qAbs(labelVolts(labelStartingWith("Min:")->text()) - sineBase()) < VoltsTolerance);
    QVERIFY(qAbs(labelVolts(labelStartingWith("Noise:")->text()) - sineSpan() / (2 * M_SQRT2)) <
            VoltsTolerance);

    // "Single" from a stopped scope: exactly one capture, then the light goes out. A capture
    // already on its way when the board stops still arrives, ahead of the board's answer to a
    // setting sent after the stop.
    STEP(press(button(scope, "Stop")));
    STEP(setSampleRate(ResyncRate));
    averages.clear();
    clickButton(checkBox(scope, "Single"));
    STEP(press(button(scope, "Start")));
    QTRY_COMPARE_WITH_TIMEOUT(averages.size(), 1, BoardTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(lightText(), QStringLiteral("Stopped"), BoardTimeoutMs);
    STEP(letTheBoardRun(SecondCaptureSeconds, ShortReadingSamples));
    QCOMPARE(averages.size(), 1);
}

// Each of the voltmeter's readings tells how long the board took it: the board has run for as
// long as they add up to. Long readings keep the line as quiet as it is without them.
void TestScopeEndToEnd::letTheBoardRun(double seconds, int readingSamples) {
    STEP(press(button(viewer.window(), "Volt meter")));
    auto* voltmeter = topLevel<VoltmeterWidget>();
    QVERIFY(voltmeter != nullptr);
    QVERIFY(typeValue(voltmeter->findChild<SliderControl*>("samplesControl"),
                      QString::number(readingSamples)));
    double ran = 0.0;
    const QMetaObject::Connection counting = connect(voltmeter, &VoltmeterWidget::yieldVoltage,
                                                     [&ran](float, float took) { ran += took; });
    STEP(press(button(voltmeter, "Start")));
    QTRY_VERIFY_WITH_TIMEOUT(ran >= seconds, int(seconds * 1000) + BoardTimeoutMs);
    disconnect(counting);
    STEP(press(button(voltmeter, "Stop")));
}

void TestScopeEndToEnd::aFastGeneratorLeavesTheTriggerOnTime() {
    STEP(connectAndOpenScope());
    auto* rate = scope->findChild<FrequencyControl*>("sampleRateControl");
    QVERIFY(typeValue(rate, QString::number(WatchRate)));
    QTRY_COMPARE_WITH_TIMEOUT(rate->getValue(), float(WatchRate), BoardTimeoutMs);
    QSignalSpy averages(scope, &ScopeWidget::yieldAverageVoltage);
    STEP(press(button(scope, "Start")));
    QVERIFY(averages.wait(BoardTimeoutMs));

    STEP(press(button(viewer.window(), "Generator")));
    auto* generator = topLevel<GeneratorWidget>();
    QVERIFY(generator != nullptr);
    auto* frequency = generator->findChild<FrequencyControl*>("frequencyControl");
    QVERIFY(typeValue(frequency, QString::number(FastHertz)));
    STEP(letTheBoardRun(FastRunSeconds, LongReadingSamples));

    averages.clear();
    QVERIFY(typeValue(frequency, QString::number(SlowHertz)));
    QVERIFY(averages.wait(BoardTimeoutMs));
    QCOMPARE(lightText(), QStringLiteral("Running"));
    const double span = labelVolts(labelStartingWith("Max:")->text()) -
                        labelVolts(labelStartingWith("Min:")->text());
    QVERIFY2(span > SlowSineSpanVolts, qPrintable(QString::number(span)));
}

// The PWM output set to 25 % in its window reads 25 % on the channel it is wired to, once that
// channel is picked in the "Measurement" tab; the recorder keeps the first channel.
void TestScopeEndToEnd::dutyCycleOfThePwmOnItsChannel() {
    STEP(connectAndOpenScope());
    STEP(press(button(viewer.window(), "PWM output")));
    auto* pwm = topLevel<PWMWidget>();
    QVERIFY(pwm != nullptr);
    QVERIFY(typeValue(pwm->findChild<SliderControl*>("dutyCycleSlider"),
                      QString::number(PwmDuty * 100)));

    clickButton(WidgetFinder::childWithText<QCheckBox>(scope, "Channel 2"));
    auto* box = scope->findChild<ChannelSelector*>("measurementChannel")->box();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i <= PwmChannel; ++i) {
        QTest::keyClick(box, Qt::Key_Down);
    }
    QCOMPARE(scope->measuredChannel(), PwmChannel);
    QVERIFY(typeValue(scope->findChild<FrequencyControl*>("sampleRateControl"),
                      QString::number(PwmSampleRate)));
    QTRY_COMPARE_WITH_TIMEOUT(scope->findChild<FrequencyControl*>("sampleRateControl")->getValue(),
                              float(PwmSampleRate), BoardTimeoutMs);

    ChannelReadings last;
    int captures = 0;
    connect(scope, &ScopeWidget::channelMeasured, this, [&](const ChannelReadings& readings) {
        last = readings;
        ++captures;
    });
    QSignalSpy averages(scope, &ScopeWidget::yieldAverageVoltage);
    STEP(press(button(scope, "Start")));
    // Captures taken before the PWM output has its new duty cycle read the old one.
    QTRY_VERIFY_WITH_TIMEOUT(captures > 0 && std::abs(last.dutyCycle - PwmDuty) < DutyTolerance,
                             BoardTimeoutMs);
    QCOMPARE(last.channel, PwmChannel);
    QVERIFY2(std::abs(last.frequency - PwmHertz) < PwmHertz * 0.01,
             qPrintable(QString::number(last.frequency)));
    QVERIFY(std::abs(last.max - FullScale) < VoltsTolerance);
    QVERIFY(std::abs(last.min) < VoltsTolerance);
    const QString duty = labelStartingWith("Duty cycle:")->text();
    QVERIFY2(duty.startsWith("Duty cycle:  2") && duty.endsWith(" %"), qPrintable(duty));
    // The recorder still takes channel 1, the generator's sine around 1.65 V.
    QVERIFY(!averages.isEmpty());
    QVERIFY2(std::abs(averages.last().at(0).toFloat() - FullScale / 2) < 0.1,
             qPrintable(QString::number(averages.last().at(0).toFloat())));
    disconnect(scope, &ScopeWidget::channelMeasured, this, nullptr);
}

QTEST_MAIN(TestScopeEndToEnd)
#include "tst_scopeendtoend.moc"
