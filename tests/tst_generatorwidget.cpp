/*
 * Drives a generator window through its controls and compares the bytes it writes with the command
 * frames expected for each action. Each test builds its own bench, which couples a protocol with a
 * window, then types, clicks or calls the window and reads the bytes back. The written bytes add
 * up across actions, so a test that checks a second step clears them first or expects the whole
 * sequence. Typed values reach the wire after a throttle and are awaited with a timeout, while
 * buttons and direct calls are compared at once.
 */
#include "ButtonHit.h"
#include "ControlEntry.h"
#include "FrequencyControl.h"
#include "GeneratorWidget.h"
#include "ProtocolBench.h"
#include "ProtocolCodes.h"
#include "SliderControl.h"
#include "TimerState.h"
#include "WidgetFinder.h"
#include "WireFrames.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QtTest>

#include <memory>

namespace {

// The same id goes to the window under test and into the expected frames, so the two cannot drift
// apart.
constexpr int GeneratorId = FunctionId::Generator;
// Longer than any control's throttle, for commands that follow a typed value.
constexpr int ThrottledMs = 5000;

// Builds an expected frame for the generator's id. Comparisons use whole byte sequences, so a
// missing, extra or reordered frame fails a test just as a wrong value does.
QByteArray generatorFrame(unsigned char code, quint32 value) {
    return WireFrames::commandFrame(code, GeneratorId, value);
}

QByteArray repeated(const QByteArray& frame, int times) {
    return frame.repeated(times);
}

// What a user reads for each entry of the window's layout, top to bottom.
QStringList layoutCaptions(const QWidget* window) {
    // Each layout entry gives one caption: a button its own text, a label its text, and a
    // composite control the text of the first label found inside it. A composite control in this
    // layout must therefore contain a label.
    QStringList captions;
    const QLayout* layout = window->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // Null for an entry that is a spacer or a nested layout; such entries fall through all
        // three branches and add nothing.
        QWidget* widget = layout->itemAt(i)->widget();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            captions.append(button->text());
        else if (auto* label = qobject_cast<QLabel*>(widget))
            captions.append(label->isHidden() ? QString() : label->text());
        else if (widget)
            captions.append(widget->findChild<QLabel*>()->text());
    }
    // Hidden labels were added as null strings above and are dropped here, so the out-of-range
    // warning does not appear in the expected list while it is hidden.
    captions.removeAll(QString());
    return captions;
}

// A fresh protocol and window for one test or one data row, so no control value or written byte
// carries over to the next.
struct GeneratorBench {
    GeneratorBench() : window(std::make_unique<GeneratorWidget>(&bench.protocol, GeneratorId)) {}

    // Finds a child by type and object name at any depth, and gives null if either does not match.
    // The names are part of the contract with the window: renaming a control there breaks these
    // lookups at run time, not at compile time.
    template <typename T> T* control(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    FrequencyControl* frequency() const { return control<FrequencyControl>("frequencyControl"); }
    SliderControl* amplitude() const { return control<SliderControl>("amplitudeSlider"); }
    SliderControl* offset() const { return control<SliderControl>("offsetSlider"); }
    SliderControl* voltage() const { return control<SliderControl>("voltageSlider"); }
    QCheckBox* fixedVoltage() const {
        return WidgetFinder::checkBox(window.get(), "Force fixed voltage");
    }
    // Matches the visible caption exactly and returns null when no button has it; a caller that
    // uses the result directly relies on the caption being present.
    QRadioButton* shapeButton(const QString& caption) const {
        for (QRadioButton* button : window->findChildren<QRadioButton*>()) {
            if (button->text() == caption)
                return button;
        }
        return nullptr;
    }
    // Asks for isHidden() rather than isVisible(), because a child of a window that is not on
    // screen is not visible even when nobody has hidden it.
    bool outOfRangeShown() const {
        return !window->findChild<QLabel*>("outOfRangeLabel")->isHidden();
    }

    // Must stay declared before the window: members are built in this order and destroyed in
    // reverse, so the protocol the window points to exists for the window's whole life.
    ProtocolBench bench;
    std::unique_ptr<GeneratorWidget> window;
};

} // namespace

class TestGeneratorWidget : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in this order. A slot ending in _data fills the table for the
    // slot of the same name, which then runs once per row.
    void controlsInOrderWithInitialValues();
    void frequencyCommands_data();
    void frequencyCommands();
    void typedFrequencyAboveRangeSendsTopIncrement();
    void amplitudeAndOffsetCommands_data();
    void amplitudeAndOffsetCommands();
    void shapeButtons_data();
    void shapeButtons();
    void startAndStop();
    void fixedVoltageCommands_data();
    void fixedVoltageCommands();
    void switchSendsVoltageOrReleasesIt();
    void voltageMovedWhileSwitchOffReleasesVoltage();
    void reconnectionRestoresFrequencyAmplitudeAndOffsetOnly();
    void staticVoltage_data();
    void staticVoltage();
    void appliedSettingsAreShownAndSentAtOnce_data();
    void appliedSettingsAreShownAndSentAtOnce();
};

void TestGeneratorWidget::controlsInOrderWithInitialValues() {
    GeneratorBench generator;
    QCOMPARE(
        layoutCaptions(generator.window.get()),
        QStringList({"Frequency:", "Amplitude: ", "Offset: ", "Voltage: ", "Force fixed voltage",
                     "Sine", "Triangle", "Saw", "Square", "Noise", "Start", "Stop"}));
    QCOMPARE(generator.frequency()->getValue(), 100.0f);
    // The frequency control here shows no "Real value" line, so none of its labels may start with
    // that text.
    for (const QLabel* label : generator.frequency()->findChildren<QLabel*>())
        QVERIFY(!label->text().startsWith("Real value"));
    QCOMPARE(generator.amplitude()->getValue(), 100.0f);
    QCOMPARE(generator.offset()->getValue(), 0.0f);
    QCOMPARE(generator.voltage()->getValue(), 0.0f);
    QVERIFY(!generator.fixedVoltage()->isChecked());
    QVERIFY(generator.shapeButton("Sine")->isChecked());
    QVERIFY(!generator.outOfRangeShown());
    // Building the window sends nothing by itself; its initial values go out on a reconnection, as
    // a later test checks.
    QCOMPARE(generator.bench.written(), QByteArray());
}

void TestGeneratorWidget::frequencyCommands_data() {
    QTest::addColumn<float>("hertz");
    QTest::addColumn<quint32>("increment");
    QTest::addColumn<bool>("outOfRange");

    // The increment is the frequency times 2^32 / 1000000, rounded to nearest: 100 Hz gives
    // 429496.73, sent as 429497, and 1 kHz gives 4294967.296, sent as 4294967.
    QTest::newRow("100 Hz") << 100.0f << 429497u << false;
    QTest::newRow("1 Hz") << 1.0f << 4295u << false;
    QTest::newRow("1 kHz") << 1000.0f << 4294967u << false;
    QTest::newRow("500 kHz") << 500000.0f << 2147483648u << false;
    QTest::newRow("0 Hz") << 0.0f << 0u << false;
    // This odd increment needs 32 significant bits, more than a float holds, so the calculation
    // must be done in a wider type although the frequency itself arrives as a float.
    QTest::newRow("highest whole hertz") << 999999.0f << 4294963001u << false;
    // Wrapped to 32 bits these would come out as unrelated low frequencies (1.5 MHz as 500 kHz).
    QTest::newRow("1 MHz") << 1e6f << 0xFFFFFFFFu << true;
    QTest::newRow("1.5 MHz") << 1.5e6f << 0xFFFFFFFFu << true;
    QTest::newRow("10 MHz") << 1e7f << 0xFFFFFFFFu << true;
}

void TestGeneratorWidget::frequencyCommands() {
    QFETCH(float, hertz);
    QFETCH(quint32, increment);
    QFETCH(bool, outOfRange);

    GeneratorBench generator;
    // Emitting the control's delayed signal directly skips typing and the throttle, so the frame
    // can be compared right after.
    emit generator.frequency()->valueChangedDelayed(hertz);
    QCOMPARE(generator.bench.written(),
             generatorFrame(Command::Generator::PhaseIncrement, increment));
    QCOMPARE(generator.outOfRangeShown(), outOfRange);
}

// The user reaches the top of the range by typing; going back below it clears the warning.
void TestGeneratorWidget::typedFrequencyAboveRangeSendsTopIncrement() {
    GeneratorBench generator;
    QVERIFY(typeValue(generator.frequency(), "1500000"));
    QTRY_COMPARE_WITH_TIMEOUT(generator.bench.written(),
                              generatorFrame(Command::Generator::PhaseIncrement, 0xFFFFFFFFu),
                              ThrottledMs);
    QVERIFY(generator.outOfRangeShown());

    // Without this the second comparison would still see the first frame in front of the new one.
    generator.bench.clearWritten();
    QVERIFY(typeValue(generator.frequency(), "1000"));
    QTRY_COMPARE_WITH_TIMEOUT(generator.bench.written(),
                              generatorFrame(Command::Generator::PhaseIncrement, 4294967u),
                              ThrottledMs);
    QVERIFY(!generator.outOfRangeShown());
}

void TestGeneratorWidget::amplitudeAndOffsetCommands_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<quint32>("code");

    // The code is the percentage of 65535 with the fraction cut off: 50 gives 32767.5, sent as
    // 32767, and 0.1 gives 65.535, sent as 65.
    const QVector<QPair<QString, quint32>> cases{
        {"100", 65535},
        {"50", 32767},
        {"0.1", 65},
        {"0", 0},
        // The field takes values up to a tenth of a step beyond the range; they stay at its ends
        // rather than wrapping round in 16 bits.
        {"-0.009", 0},
        {"100.009", 65535}};
    for (const QString control : {"amplitudeSlider", "offsetSlider"}) {
        for (const auto& entry : cases) {
            QTest::addRow("%s %s", qPrintable(control), qPrintable(entry.first))
                << control << entry.first << entry.second;
        }
    }
}

void TestGeneratorWidget::amplitudeAndOffsetCommands() {
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(quint32, code);

    GeneratorBench generator;
    // Some rows type the value the control already has, 100 for the amplitude and 0 for the
    // offset, and a frame is expected for those as well.
    QVERIFY(typeValue(generator.control<SliderControl>(qPrintable(control)), typed));
    const unsigned char command =
        control == "amplitudeSlider" ? Command::Generator::Amplitude : Command::Generator::Offset;
    QTRY_COMPARE_WITH_TIMEOUT(generator.bench.written(), generatorFrame(command, code),
                              ThrottledMs);
}

void TestGeneratorWidget::shapeButtons_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<quint32>("shape");
    // The numbers are the wire codes and do not follow the order of the buttons in the window,
    // where Saw stands third but has code 4.
    QTest::newRow("sine") << "Sine" << 0u;
    QTest::newRow("triangle") << "Triangle" << 1u;
    QTest::newRow("square") << "Square" << 2u;
    QTest::newRow("noise") << "Noise" << 3u;
    QTest::newRow("saw") << "Saw" << 4u;
}

// Every press sends, also on the shape already selected.
void TestGeneratorWidget::shapeButtons() {
    QFETCH(QString, caption);
    QFETCH(quint32, shape);

    GeneratorBench generator;
    QRadioButton* button = generator.shapeButton(caption);
    QVERIFY(button);
    clickButton(button);
    // The second click leaves the radio button checked, so its state does not change; a window
    // that sent on state changes alone would fail here.
    clickButton(button);
    QVERIFY(button->isChecked());
    QCOMPARE(generator.bench.written(),
             repeated(generatorFrame(Command::Generator::Waveform, shape), 2));
}

void TestGeneratorWidget::startAndStop() {
    GeneratorBench generator;
    QVERIFY(WidgetFinder::press(generator.window.get(), "Start"));
    QVERIFY(WidgetFinder::press(generator.window.get(), "Stop"));
    QCOMPARE(generator.bench.written(), generatorFrame(Command::Generator::Run, 1) +
                                            generatorFrame(Command::Generator::Run, 0));
}

void TestGeneratorWidget::fixedVoltageCommands_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<quint32>("code");
    // These codes fit 65536 steps over 3.3 V with the fraction cut off and 65535 as the top: 1.65
    // V gives 32768, 1 mV gives 19.86, sent as 19, and 3.3 V would give 65536 but is held at
    // 65535.
    QTest::newRow("1.65 V") << "1.65" << 32768u;
    QTest::newRow("1.0 V") << "1.0" << 19859u;
    QTest::newRow("3.3 V, the top") << "3.3" << 65535u;
    QTest::newRow("1 mV") << "0.001" << 19u;
    QTest::newRow("0 V") << "0" << 0u;
    QTest::newRow("just below 0 V") << "-0.00005" << 0u;
}

void TestGeneratorWidget::fixedVoltageCommands() {
    QFETCH(QString, typed);
    QFETCH(quint32, code);

    GeneratorBench generator;
    // The switch must be on first, since a voltage moved while it is off sends a release instead.
    // The click itself also sends a frame, which is cleared before typing.
    clickButton(generator.fixedVoltage());
    generator.bench.clearWritten();
    QVERIFY(typeValue(generator.voltage(), typed));
    QTRY_COMPARE_WITH_TIMEOUT(generator.bench.written(),
                              generatorFrame(Command::Generator::FixedVoltage, code), ThrottledMs);
}

void TestGeneratorWidget::switchSendsVoltageOrReleasesIt() {
    GeneratorBench generator;
    generator.voltage()->setValue(1.0f);
    clickButton(generator.fixedVoltage());
    QVERIFY(generator.fixedVoltage()->isChecked());
    QCOMPARE(generator.bench.written(), generatorFrame(Command::Generator::FixedVoltage, 19859));

    // Switching off sends the release command with value 0, not the voltage still shown in the
    // control.
    generator.bench.clearWritten();
    clickButton(generator.fixedVoltage());
    QCOMPARE(generator.bench.written(), generatorFrame(Command::Generator::FreeVoltage, 0));
}

void TestGeneratorWidget::voltageMovedWhileSwitchOffReleasesVoltage() {
    GeneratorBench generator;
    QVERIFY(typeValue(generator.voltage(), "2.5"));
    // Nothing is written straight after typing, because the throttle holds the change back; the
    // release frame follows later, with no trace of the 2.5 V.
    QCOMPARE(generator.bench.written(), QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(generator.bench.written(),
                              generatorFrame(Command::Generator::FreeVoltage, 0), ThrottledMs);
}

// Shape and fixed voltage stay with the board; only the three waveform settings are re-sent.
void TestGeneratorWidget::reconnectionRestoresFrequencyAmplitudeAndOffsetOnly() {
    GeneratorBench generator;
    // An untouched window restores its initial values: 100 Hz, full amplitude and zero offset, in
    // that order.
    QCOMPARE(generator.bench.reconnect(),
             generatorFrame(Command::Generator::PhaseIncrement, 429497) +
                 generatorFrame(Command::Generator::Amplitude, 65535) +
                 generatorFrame(Command::Generator::Offset, 0));

    QVERIFY(typeValue(generator.frequency(), "1000"));
    QVERIFY(typeValue(generator.amplitude(), "50"));
    QVERIFY(typeValue(generator.offset(), "0.1"));
    clickButton(generator.shapeButton("Saw"));
    // The Saw shape and the 1 V are set so that the next comparison would fail if either were sent
    // again on reconnection.
    generator.window->setStaticVoltage(1.0f);
    QCOMPARE(generator.bench.reconnect(),
             generatorFrame(Command::Generator::PhaseIncrement, 4294967) +
                 generatorFrame(Command::Generator::Amplitude, 32767) +
                 generatorFrame(Command::Generator::Offset, 65));
}

void TestGeneratorWidget::staticVoltage_data() {
    QTest::addColumn<bool>("switchedOn");
    QTest::addColumn<int>("immediateFrames");
    // Off: the switch's state change and the direct call; on: the direct call only.
    QTest::newRow("switch off") << false << 2;
    QTest::newRow("switch on") << true << 1;
}

void TestGeneratorWidget::staticVoltage() {
    QFETCH(bool, switchedOn);
    QFETCH(int, immediateFrames);

    GeneratorBench generator;
    if (switchedOn)
        clickButton(generator.fixedVoltage());
    // Removes the frame the click on the switch produced, so the count below covers the call
    // alone.
    generator.bench.clearWritten();

    generator.window->setStaticVoltage(1.0f);
    const QByteArray fixed = generatorFrame(Command::Generator::FixedVoltage, 19859);
    QVERIFY(generator.fixedVoltage()->isChecked());
    QCOMPARE(generator.voltage()->getValue(), 1.0f);
    QCOMPARE(generator.bench.written(), repeated(fixed, immediateFrames));
    // The voltage control moved, so its throttled signal sends the same voltage once more.
    QTRY_COMPARE_WITH_TIMEOUT(generator.bench.written(), repeated(fixed, immediateFrames + 1),
                              ThrottledMs);
}

void TestGeneratorWidget::appliedSettingsAreShownAndSentAtOnce_data() {
    QTest::addColumn<bool>("fixedVoltage");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QByteArray>("voltageFrame");
    QTest::newRow("waveform, started")
        << false << true << generatorFrame(Command::Generator::FreeVoltage, 0);
    QTest::newRow("fixed voltage, stopped")
        << true << false << generatorFrame(Command::Generator::FixedVoltage, 19859);
}

// A sweep that takes the generator over sets every control as the user would see it, and the
// board gets each setting at once, not after the controls' throttle.
void TestGeneratorWidget::appliedSettingsAreShownAndSentAtOnce() {
    QFETCH(bool, fixedVoltage);
    QFETCH(bool, running);
    QFETCH(QByteArray, voltageFrame);

    GeneratorBench generator;
    // The values are positional: frequency, amplitude, offset, voltage, fixed switch, shape,
    // running. The voltage is 1 V in both rows, so the first row also shows that it is kept in the
    // control while the board is told to release it.
    const GeneratorWidget::Settings wanted{
        250.0f, 40.0f, 5.0f, 1.0f, fixedVoltage, GeneratorWidget::Triangle, running};
    generator.window->applySettings(wanted);
    // The order is part of the check: Run comes last, after every setting it applies to. The 40 %
    // amplitude is expected as 26213, one below the exact 26214, and 5 % as 3276 from 3276.75.
    QCOMPARE(generator.bench.written(),
             generatorFrame(Command::Generator::PhaseIncrement, 1073742) +
                 generatorFrame(Command::Generator::Amplitude, 26213) +
                 generatorFrame(Command::Generator::Offset, 3276) +
                 generatorFrame(Command::Generator::Waveform, 1) + voltageFrame +
                 generatorFrame(Command::Generator::Run, running ? 1 : 0));

    const GeneratorWidget::Settings shown = generator.window->settings();
    QCOMPARE(shown.frequency, wanted.frequency);
    QCOMPARE(shown.amplitude, wanted.amplitude);
    QCOMPARE(shown.offset, wanted.offset);
    QCOMPARE(shown.voltage, wanted.voltage);
    QCOMPARE(shown.fixedVoltage, fixedVoltage);
    QCOMPARE(int(shown.shape), int(GeneratorWidget::Triangle));
    QCOMPARE(shown.running, running);
    QVERIFY(generator.shapeButton("Triangle")->isChecked());
    QCOMPARE(generator.fixedVoltage()->isChecked(), fixedVoltage);
    // The text in the field is checked as well, since settings() alone would not prove what the
    // user sees.
    QCOMPARE(generator.frequency()->findChild<QLineEdit*>()->text(), QStringLiteral("250.000"));

    // With every control's throttle standing still, no frame can come later either.
    generator.bench.clearWritten();
    // This differs from setStaticVoltage(), where the moved voltage control sends its value once
    // more after the throttle.
    QVERIFY(throttlesAtRest(generator.window.get()));
    QCOMPARE(generator.bench.written(), QByteArray());
}

// The include after this supplies the meta-object code for the class declared in this source file;
// without it the test slots could not be found and run.
QTEST_MAIN(TestGeneratorWidget)
#include "tst_generatorwidget.moc"
