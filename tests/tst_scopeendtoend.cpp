// The oscilloscope against the simulated board, served on a pseudo-terminal by the standalone
// board program and opened by the main window through the real serial port.

#include "Application.h"
#include "BoardHardware.h"
#include "BoardProgram.h"
#include "ButtonHit.h"
#include "ExtendedPlot.h"
#include "FrequencyControl.h"
#include "PortSelection.h"
#include "ProtocolCodes.h"
#include "RunningIcon.h"
#include "ScopeWidget.h"
#include "SliderControl.h"
#include "TestStep.h"
#include "WireFrames.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <memory>

namespace {

constexpr int BoardTimeoutMs = 10000;
constexpr int QuietMs = 1000;
constexpr int MaximumQuietChecks = 10;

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

template <typename T> T* childWithText(QObject* parent, const QString& text) {
    const auto children = parent->findChildren<T*>();
    for (T* child : children) {
        if (child->text() == text) {
            return child;
        }
    }
    return nullptr;
}

void press(QPushButton* button) {
    QVERIFY(button != nullptr);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

void typeValue(QWidget* control, const QString& text) {
    auto* field = control->findChild<QLineEdit*>();
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

class TestScopeEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void capturesFollowTheGeneratorAndTheSettings();

private:
    void connectAndOpenScope();
    void driveGenerator();
    QLabel* labelStartingWith(const QString& prefix) const;
    QString lightText() const;

    BoardProgram board;
    std::unique_ptr<Application> window;
    ScopeWidget* scope = nullptr;
};

void TestScopeEndToEnd::init() {
    STEP(board.start());
    window = std::make_unique<Application>();
    window->show();
}

void TestScopeEndToEnd::cleanup() {
    window.reset();
    scope = nullptr;
    board.stop();
}

QLabel* TestScopeEndToEnd::labelStartingWith(const QString& prefix) const {
    const auto labels = scope->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->text().startsWith(prefix)) {
            return label;
        }
    }
    return nullptr;
}

QString TestScopeEndToEnd::lightText() const {
    const auto labels = scope->findChild<RunningIcon*>()->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (!label->text().isEmpty()) {
            return label->text();
        }
    }
    return QString();
}

void TestScopeEndToEnd::connectAndOpenScope() {
    selectSerialPort(*window, board.portPath());
    press(childWithText<QPushButton>(window.get(), "Connect"));

    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* candidate : windows) {
        if (auto* found = qobject_cast<ScopeWidget*>(candidate)) {
            scope = found;
        }
    }
    QVERIFY(scope != nullptr);
    press(childWithText<QPushButton>(window.get(), "Oscilloscope"));
    QVERIFY(scope->isVisible());
    // The board reports its input impedance once it has told who it is.
    QTRY_VERIFY_WITH_TIMEOUT(!labelStartingWith("Maximum input")->text().contains('?'),
                             BoardTimeoutMs);
}

// A second lead on the board's serial line sets the generator as its own window would.
void TestScopeEndToEnd::driveGenerator() {
    const int lead = ::open(board.portPath().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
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

void TestScopeEndToEnd::capturesFollowTheGeneratorAndTheSettings() {
    connectAndOpenScope();
    if (QTest::currentTestFailed()) {
        return;
    }
    driveGenerator();

    // The board cannot divide its clock down to 7 kHz exactly and reports what it does make.
    auto* rate = scope->findChild<FrequencyControl*>("sampleRateControl");
    typeValue(rate, QString::number(RequestedRate));
    const double clock = BoardHardware::TimerClockHertz;
    const float realRate = float(clock / std::round(clock / RequestedRate));
    QVERIFY(realRate != float(RequestedRate));
    QTRY_COMPARE_WITH_TIMEOUT(rate->getValue(), realRate, BoardTimeoutMs);

    typeValue(scope->findChild<SliderControl*>("bufferSlider"), QString::number(RequestedSamples));

    QSignalSpy averages(scope, &ScopeWidget::yieldAverageVoltage);
    press(childWithText<QPushButton>(scope, "Start"));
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

    // "Single" from a stopped scope: exactly one capture, then the light goes out.
    press(childWithText<QPushButton>(scope, "Stop"));
    // A capture already on its way may still arrive; wait for a second without any.
    for (int quietChecks = 0; quietChecks < MaximumQuietChecks; ++quietChecks) {
        averages.clear();
        QTest::qWait(QuietMs);
        if (averages.isEmpty()) {
            break;
        }
    }
    QVERIFY(averages.isEmpty());
    clickButton(childWithText<QCheckBox>(scope, "Single"));
    averages.clear();
    press(childWithText<QPushButton>(scope, "Start"));
    QTRY_COMPARE_WITH_TIMEOUT(averages.size(), 1, BoardTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(lightText(), QStringLiteral("Stopped"), BoardTimeoutMs);
    QTest::qWait(QuietMs);
    QCOMPARE(averages.size(), 1);
}

QTEST_MAIN(TestScopeEndToEnd)
#include "tst_scopeendtoend.moc"
