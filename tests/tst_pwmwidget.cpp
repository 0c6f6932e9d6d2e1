/*
 * Tests the PWM window from both sides: the command frames its controls write, and what the
 * board's replies change in it. A PwmBench joins a PWMWidget to a ProtocolBench, which feeds in
 * replies and gives back the bytes written. The board reports a clock and a divisor; their
 * quotient replaces the frequency asked for, both in the control and in what a reconnection sends.
 */
#include "ControlEntry.h"
#include "FrequencyControl.h"
#include "PWMWidget.h"
#include "ProtocolBench.h"
#include "ProtocolCodes.h"
#include "RunLight.h"
#include "RunningIcon.h"
#include "SliderControl.h"
#include "WidgetFinder.h"
#include "WireFrames.h"

#include <QLabel>
#include <QLayout>
#include <QtTest>

#include <memory>

using WireFrames::commandFrame;

namespace {

constexpr int PwmId = FunctionId::PWM;
// Longer than any control's throttle, for commands that follow a typed value.
constexpr int ThrottledMs = 5000;
constexpr quint32 BoardClock = 72000000;

QByteArray pwmFrame(unsigned char code, quint32 value) {
    return commandFrame(code, PwmId, value);
}

// One window on its own bench, made anew by the test that uses it, so no frames of another test
// are in written().
struct PwmBench {
    PwmBench() : window(std::make_unique<PWMWidget>(&bench.protocol, PwmId)) {}

    FrequencyControl* frequency() const {
        return window->findChild<FrequencyControl*>("frequencyControl");
    }
    SliderControl* dutyCycle() const {
        return window->findChild<SliderControl*>("dutyCycleSlider");
    }
    // Finds the label by the start of its text. The result is empty if no label matches, which
    // fails the comparison.
    QString realValueText() const {
        for (const QLabel* label : frequency()->findChildren<QLabel*>()) {
            if (label->text().startsWith("Real value"))
                return label->text();
        }
        return QString();
    }

    // Declared before window, so the bench is built first and destroyed last: the window is given
    // a pointer to its protocol.
    ProtocolBench bench;
    std::unique_ptr<PWMWidget> window;
};

} // namespace

class TestPWMWidget : public QObject {
    Q_OBJECT
private slots:
    void controlsInOrderWithInitialValues();
    void frequencyCommands_data();
    void frequencyCommands();
    void dutyCycleCommands_data();
    void dutyCycleCommands();
    void startAndStop();
    void repliesShowTheRealFrequency_data();
    void repliesShowTheRealFrequency();
    void reconnectionSendsTheRealFrequency();
};

void TestPWMWidget::controlsInOrderWithInitialValues() {
    PwmBench pwm;
    const QLayout* layout = pwm.window->layout();
    QCOMPARE(layout->count(), 6);
    QCOMPARE(layout->itemAt(0)->widget(), pwm.frequency());
    QCOMPARE(layout->itemAt(1)->widget(), pwm.dutyCycle());
    QCOMPARE(layout->itemAt(2)->widget(), WidgetFinder::button(pwm.window.get(), "Start"));
    QCOMPARE(layout->itemAt(3)->widget(), WidgetFinder::button(pwm.window.get(), "Stop"));
    QCOMPARE(layout->itemAt(4)->widget(), pwm.window->findChild<RunningIcon*>());
    QCOMPARE(runLightText(pwm.window.get()), QStringLiteral("Stopped"));
    // The notice of an instrument the board does not offer, hidden.
    QVERIFY(layout->itemAt(5)->widget()->isHidden());
    QCOMPARE(pwm.frequency()->getValue(), 100.0f);
    QCOMPARE(pwm.realValueText(), QStringLiteral("Real value: 100.000"));
    QCOMPARE(pwm.dutyCycle()->getValue(), 50.0f);
    QCOMPARE(pwm.dutyCycle()->findChild<QLabel*>()->text(), QStringLiteral("Duty cycle: "));
    // Building the window must send nothing; the initial 100 Hz and 50 % go out on a reconnection,
    // as reconnectionSendsTheRealFrequency() shows.
    QCOMPARE(pwm.bench.written(), QByteArray());
}

// The word carries a number and its unit: 100 Hz goes as plain 100, 20 kHz as 0x4000 + 20 =
// 0x4014, 2 MHz as 0x4000 + 2000 = 0x47D0, thus in kHz, and 10 MHz as 0x8000 + 10 = 0x800A, in
// MHz.
void TestPWMWidget::frequencyCommands_data() {
    QTest::addColumn<float>("hertz");
    QTest::addColumn<quint32>("word");
    QTest::newRow("100 Hz") << 100.0f << 100u;
    QTest::newRow("20 kHz") << 20000.0f << 0x4014u;
    QTest::newRow("2 MHz") << 2e6f << 0x47D0u;
    QTest::newRow("10 MHz") << 1e7f << 0x800Au;
}

void TestPWMWidget::frequencyCommands() {
    QFETCH(float, hertz);
    QFETCH(quint32, word);
    PwmBench pwm;
    // Raises the control's delayed signal by hand, so the frame is there at once and the throttle
    // needs no waiting.
    emit pwm.frequency()->valueChangedDelayed(hertz);
    QCOMPARE(pwm.bench.written(), pwmFrame(Command::PWM::Frequency, word));
}

// The duty cycle travels in tenths of a percent, so 33.3 becomes 333. The window starts at 50, so
// the first row shows that typing the same value again is sent too.
void TestPWMWidget::dutyCycleCommands_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<quint32>("tenths");
    QTest::newRow("50 %") << "50" << 500u;
    QTest::newRow("33.3 %") << "33.3" << 333u;
    QTest::newRow("100 %") << "100" << 1000u;
    QTest::newRow("0 %") << "0" << 0u;
}

void TestPWMWidget::dutyCycleCommands() {
    QFETCH(QString, typed);
    QFETCH(quint32, tenths);
    PwmBench pwm;
    QVERIFY(typeValue(pwm.dutyCycle(), typed));
    QTRY_COMPARE_WITH_TIMEOUT(pwm.bench.written(), pwmFrame(Command::PWM::DutyCycle, tenths),
                              ThrottledMs);
}

void TestPWMWidget::startAndStop() {
    PwmBench pwm;
    QVERIFY(WidgetFinder::press(pwm.window.get(), "Start"));
    QVERIFY(WidgetFinder::press(pwm.window.get(), "Stop"));
    // Both buttons use one command, with 1 for start and 0 for stop, and the frames must come in
    // the order pressed.
    QCOMPARE(pwm.bench.written(), pwmFrame(Command::PWM::Run, 1) + pwmFrame(Command::PWM::Run, 0));
}

void TestPWMWidget::repliesShowTheRealFrequency_data() {
    QTest::addColumn<QByteArray>("replies");
    QTest::addColumn<float>("frequency");
    QTest::addColumn<QString>("realValue");

    const QByteArray clock = commandFrame(Reply::PWM::BaseFrequency, PwmId, BoardClock);
    const QString unchanged = "Real value: 100.000";
    QTest::newRow("clock and divisor") << clock + commandFrame(Reply::PWM::Divisor, PwmId, 720)
                                       << 100000.0f << "Real value: 100.000000 k";
    // For 7 kHz the exact divisor would be 10285.71; the whole number 10286 gives 72000000 / 10286
    // = 6999.806 Hz, shown as 6.999806 k.
    QTest::newRow("uneven divisor")
        << clock + commandFrame(Reply::PWM::Divisor, PwmId, 10286)
        << float(double(BoardClock) / 10286) << "Real value: 6.999806 k";
    // Without a clock there is nothing to divide, so the initial 100 Hz stays.
    QTest::newRow("divisor before any clock")
        << commandFrame(Reply::PWM::Divisor, PwmId, 720) << 100.0f << unchanged;
    QTest::newRow("divisor 0") << clock + commandFrame(Reply::PWM::Divisor, PwmId, 0) << 100.0f
                               << unchanged;
    QTest::newRow("divisor 0 keeps the last frequency")
        << clock + commandFrame(Reply::PWM::Divisor, PwmId, 720) +
               commandFrame(Reply::PWM::Divisor, PwmId, 0)
        << 100000.0f << "Real value: 100.000000 k";
    // The clock carries another function's id and is not taken, so the divisor finds no clock.
    QTest::newRow("clock of the oscilloscope")
        << commandFrame(Reply::PWM::BaseFrequency, FunctionId::Scope, BoardClock) +
               commandFrame(Reply::PWM::Divisor, PwmId, 720)
        << 100.0f << unchanged;
    QTest::newRow("divisor of the oscilloscope")
        << clock + commandFrame(Reply::PWM::Divisor, FunctionId::Scope, 720) << 100.0f << unchanged;
    QTest::newRow("other code") << clock + commandFrame('R', PwmId, 720) << 100.0f << unchanged;
}

void TestPWMWidget::repliesShowTheRealFrequency() {
    QFETCH(QByteArray, replies);
    QFETCH(float, frequency);
    QFETCH(QString, realValue);
    PwmBench pwm;
    pwm.bench.receive(replies);
    QCOMPARE(pwm.frequency()->getValue(), frequency);
    QCOMPARE(pwm.realValueText(), realValue);
    // Taking over the board's frequency must not echo it as a new command.
    QCOMPARE(pwm.bench.written(), QByteArray());
}

void TestPWMWidget::reconnectionSendsTheRealFrequency() {
    PwmBench pwm;
    QCOMPARE(pwm.bench.reconnect(),
             pwmFrame(Command::PWM::Frequency, 100) + pwmFrame(Command::PWM::DutyCycle, 500));

    // 7 kHz asked for, 6999.8 Hz made: the board's frequency is the one restored.
    pwm.bench.receive(commandFrame(Reply::PWM::BaseFrequency, PwmId, BoardClock) +
                      commandFrame(Reply::PWM::Divisor, PwmId, 10286));
    QVERIFY(typeValue(pwm.dutyCycle(), "33.3"));
    // 6999.8 Hz goes out as 6999: the fraction is cut, not rounded up to 7000.
    QCOMPARE(pwm.bench.reconnect(),
             pwmFrame(Command::PWM::Frequency, 6999) + pwmFrame(Command::PWM::DutyCycle, 333));
}

QTEST_MAIN(TestPWMWidget)
#include "tst_pwmwidget.moc"
