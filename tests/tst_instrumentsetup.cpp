// Saved setups against the real instrument windows: the settings are set the user's way, saved,
// and applied to windows that start from their defaults; the board must get the same commands
// and the windows must show the same settings.

#include "ButtonHit.h"
#include "ControlEntry.h"
#include "FrequencyResponseWidget.h"
#include "GeneratorWidget.h"
#include "InstrumentSet.h"
#include "InstrumentSetup.h"
#include "ProtocolBench.h"
#include "ProtocolCodes.h"
#include "RecordWidget.h"
#include "ResponseMeasurement.h"
#include "ScopeWidget.h"
#include "SetupFile.h"
#include "SliderControl.h"
#include "SpectralAnalysisWidget.h"
#include "TestStep.h"
#include "VoltmeterWidget.h"
#include "WidgetFinder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// An upper limit only: the waits end as soon as the signal or the expected value arrives.
constexpr int ThrottleWaitMs = 5000;

// The last value the board got for each function id and command code.
using Commands = QMap<QPair<int, int>, quint32>;

// Walks the frames in the order they were written, and insert() replaces an earlier value for the
// same key. Intermediate values of a control therefore drop out, and two runs compare equal if
// they end at the same settings.
Commands lastCommands(const ProtocolBench& bench) {
    Commands commands;
    for (const QByteArray& frame : bench.device.writtenFrames()) {
        // Read as unsigned bytes, since a plain char may be signed and a byte of 0x80 or more
        // would then spread its sign over the higher bits.
        const auto* bytes = reinterpret_cast<const uchar*>(frame.constData());
        // Bytes 1 to 4 hold the value, lowest byte first: FF 7F 00 00 gives 255 + 127 * 256 =
        // 32767. The top byte is cast before its shift because shifting 128 or more by 24 bits
        // does not fit an int.
        const quint32 value = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | quint32(bytes[4]) << 24;
        // The key needs the function id in byte 6 as well as the code in byte 5, because functions
        // share codes: the oscilloscope and the generator both have a P.
        commands.insert({bytes[6], bytes[5]}, value);
    }
    return commands;
}

// QMap iterates in key order, so equal maps give equal text whatever order the commands were sent
// in. A failed comparison then shows readable lines instead of two unequal maps.
QString describe(const Commands& commands) {
    QStringList lines;
    for (auto command = commands.begin(); command != commands.end(); ++command)
        lines.append(QStringLiteral("function %1 %2 = %3")
                         .arg(command.key().first)
                         .arg(QChar(command.key().second))
                         .arg(command.value()));
    return lines.join('\n');
}

// The number in a value field, in the unit shown beside it: a frequency reads the same in Hz
// as in kHz.
QString fieldValue(const QLineEdit* field) {
    bool number = false;
    double value = field->text().toDouble(&number);
    // A field whose text is not a number is compared by its text, unscaled.
    if (!number)
        return field->text();
    // The unit is looked for among all labels below the field's parent, so a control should have
    // just one unit label. "1.5" beside "kHz" becomes 1500, the same as "1500" beside "Hz".
    for (const QLabel* label : field->parentWidget()->findChildren<QLabel*>()) {
        if (label->text() == "kHz")
            value *= 1e3;
        else if (label->text() == "MHz")
            value *= 1e6;
    }
    // Seven significant digits absorb the rounding of the scaling. 10 MHz reads "1e+07" whichever
    // unit it was shown in.
    return QString::number(value, 'g', 7);
}

// What the user sees of every setting: the value fields, the boxes and buttons, the lists and
// which windows are open.
QStringList shownSettings(const InstrumentSet& instruments) {
    // Two of these lists are compared element by element, so the windows and their children have
    // to be visited in the same order each time.
    QStringList shown;
    QList<QWidget*> windows;
    for (const InstrumentSet::Entry& entry : instruments.entries())
        windows.append(entry.window);
    // These four windows are not among entries(), so they have to be added by hand; a further
    // window with settings needs adding here too.
    windows +=
        {instruments.frequencyResponse(), WidgetFinder::topLevel<SpectralAnalysisWidget>(),
         WidgetFinder::topLevel<ResponseMeasurement>(), WidgetFinder::topLevel<RecordWidget>()};
    for (QWidget* window : windows) {
        const QString name = window->metaObject()->className();
        shown.append(name + (window->isVisible() ? " open" : " closed"));
        // The field is named after its parent, the control, which gives lines such as
        // "GeneratorWidget field amplitudeSlider 100". partialSetupLeavesTheRestAlone() replaces
        // that very text, so the format must match there.
        for (auto* field : window->findChildren<QLineEdit*>())
            shown.append(name + " field " + field->parent()->objectName() + " " +
                         fieldValue(field));
        // Buttons that are not checkable, such as Start, hold no setting and are left out.
        for (auto* button : window->findChildren<QAbstractButton*>()) {
            if (button->isCheckable())
                shown.append(name + " " + button->text() + " " +
                             QString::number(button->isChecked()));
        }
        for (auto* box : window->findChildren<QComboBox*>())
            shown.append(name + " list " + box->currentText());
        for (auto* action : window->findChildren<QAction*>()) {
            if (action->isCheckable())
                shown.append(name + " " + action->text() + " " +
                             QString::number(action->isChecked()));
        }
    }
    return shown;
}

// The channel a selector of the oscilloscope's, wherever it stands, is set to.
void pickChannel(const char* selector, int index) {
    QComboBox* box = nullptr;
    // Searches every top-level window of the application and keeps the last match, so a second set
    // of windows alive at the same time could be the one that gets changed.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = window->findChild<QWidget*>(QLatin1String(selector)))
            box = found->findChild<QComboBox*>();
    }
    // A failed QVERIFY2 returns only from the function it stands in, so the caller has to notice
    // the failure itself before going on.
    QVERIFY2(box, selector);
    box->setCurrentIndex(index);
}

// Returns null when the window has no child of that name; enter() checks for this before it types.
QWidget* control(const QWidget* window, const char* name) {
    return window->findChild<QWidget*>(QLatin1String(name));
}

// Types a value and waits until its throttled signal has reached the window, which sends it.
void enter(const QWidget* window, const char* name, const QString& text) {
    QWidget* found = control(window, name);
    QVERIFY2(found, name);
    // The signal is given as text because the control is known here only as a QWidget. The
    // signature is looked up at run time, so a renamed signal fails the test and not the build.
    QSignalSpy sent(found, SIGNAL(valueChangedDelayed(float)));
    QVERIFY2(typeValue(found, text), name);
    // wait() counts only a signal that arrives while it runs. That works because the throttled
    // signal comes later from the event loop, not during the typing.
    QVERIFY2(sent.wait(ThrottleWaitMs), name);
}

void click(const QWidget* window, const QString& text) {
    QAbstractButton* button = WidgetFinder::childWithText<QAbstractButton>(window, text);
    QVERIFY2(button, qPrintable(text));
    clickButton(button);
}

// The n-th button of the window with this text, counted from 0.
void clickNth(const QWidget* window, const QString& text, int n) {
    QList<QAbstractButton*> buttons;
    // The order is that of the window's object tree. With n = 2, "Trigger" means the third button
    // of that text, and a window with only two fails the check below.
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            buttons.append(button);
    }
    QVERIFY2(n < buttons.size(), qPrintable(text));
    clickButton(buttons.at(n));
}

} // namespace

// The helper setEverySettingByHand() is a plain private method and not a slot, since Qt Test would
// run a private slot as a test of its own.
class TestInstrumentSetup : public QObject {
    Q_OBJECT

private slots:
    void everySettingHasItsControl();
    void savedSetupGivesTheSameCommandsAndControls();
    void partialSetupLeavesTheRestAlone();

private:
    void setEverySettingByHand(const InstrumentSet& instruments);
};

// Compares the schema with what the windows deliver in both directions: a setting without a
// control and a value without a setting both make the lists differ.
void TestInstrumentSetup::everySettingHasItsControl() {
    ProtocolBench bench;
    const InstrumentSet instruments(&bench.protocol, nullptr);
    QStringList paths;
    for (const SetupSchema::Setting& setting : SetupSchema::settings())
        paths.append(QLatin1String(setting.path));
    QStringList read = InstrumentSetup(instruments).read().values.keys();
    // The schema has its own order and the keys come in the container's, so both lists are sorted
    // before they are compared.
    paths.sort();
    read.sort();
    QCOMPARE(read, paths);
}

// A value left at its default would prove nothing, since the second set of windows starts from the
// defaults anyway. The amplitude starts at 100, for example, and gets 80.5. A new setting needs a
// step here, and if it has a command of its own, the expected count of 16 changes.
void TestInstrumentSetup::setEverySettingByHand(const InstrumentSet& instruments) {
    QWidget* scope = instruments.window(FunctionId::Scope);
    QWidget* generator = instruments.window(FunctionId::Generator);
    QWidget* pwm = instruments.window(FunctionId::PWM);
    QWidget* voltmeter = instruments.window(FunctionId::Voltmeter);
    auto* spectrum = WidgetFinder::topLevel<SpectralAnalysisWidget>();
    auto* dcAnalysis = WidgetFinder::topLevel<ResponseMeasurement>();
    // The casts give the braced list one element type; with the pointers to the derived windows in
    // it, the loop would not compile.
    for (QWidget* window : {scope, generator, pwm, voltmeter, static_cast<QWidget*>(spectrum),
                            static_cast<QWidget*>(dcAnalysis)})
        window->show();
    // Leaves one window closed among the open ones, so both states pass through the file. The
    // steps below still set its controls while it is hidden.
    pwm->hide();

    STEP(enter(scope, "triggerSlider", "2.345"));
    STEP(click(scope, "Rising edge"));
    STEP(click(scope, "Falling edge"));
    STEP(click(scope, "Auto trigger"));
    STEP(click(scope, "Single"));
    STEP(click(scope, "Channel 3"));
    STEP(clickNth(scope, "Trigger", 2));
    STEP(enter(scope, "positionSlider", "33.3"));
    STEP(enter(scope, "sampleRateControl", "12345"));
    STEP(enter(scope, "bufferSlider", "2000"));
    STEP(enter(scope, "averagingSlider", "4"));
    // This is an action and not a button, so it is triggered directly instead of being clicked.
    WidgetFinder::childWithText<QAction>(scope, "Offset channels")->trigger();
    STEP(pickChannel("measurementChannel", 3));
    STEP(pickChannel("recorderChannel", 1));
    STEP(pickChannel("spectrumChannel", 4));

    // Without a name findChild() returns the first match, so this depends on the window's layout
    // of children, unlike the lookup of "unitBox" by name.
    spectrum->findChild<QComboBox*>()->setCurrentIndex(3);
    spectrum->findChild<QComboBox*>("unitBox")->setCurrentIndex(2);
    STEP(click(spectrum, "Hamming window"));
    STEP(click(spectrum, "Logarithmic scale"));
    // The analysis values are not among the board commands checked later, so they are typed
    // without waiting for a throttled signal.
    QVERIFY(typeValue(spectrum->findChild<SliderControl*>(), "8"));

    STEP(click(generator, "Saw"));
    STEP(enter(generator, "frequencyControl", "1500"));
    STEP(enter(generator, "amplitudeSlider", "80.5"));
    STEP(enter(generator, "offsetSlider", "10"));
    STEP(click(generator, "Force fixed voltage"));
    STEP(enter(generator, "voltageSlider", "1"));

    // 10 MHz lies beyond what can be typed: the coarse slider's top.
    QWidget* pwmFrequency = control(pwm, "frequencyControl");
    // Nothing is typed here, so the spy and the wait of enter() are repeated by hand. Without the
    // wait the frequency command might still be pending when the commands are collected.
    QSignalSpy pwmSent(pwmFrequency, SIGNAL(valueChangedDelayed(float)));
    pwmFrequency->findChild<QSlider*>()->setValue(21);
    QVERIFY(pwmSent.wait(ThrottleWaitMs));
    STEP(enter(pwm, "dutyCycleSlider", "25"));

    STEP(enter(voltmeter, "samplesControl", "100"));
    voltmeter->findChild<QComboBox*>()->setCurrentIndex(5);
    QVERIFY(typeValue(control(dcAnalysis, "delayControl"), "50"));
    QVERIFY(typeValue(control(dcAnalysis, "stepsControl"), "20"));
    QVERIFY(typeValue(control(dcAnalysis, "startVoltageControl"), "0.5"));
    QVERIFY(typeValue(control(dcAnalysis, "stopVoltageControl"), "2.5"));

    QWidget* response = instruments.frequencyResponse();
    response->show();
    // Only the first pair spells out its type; the list takes its element type from it and the
    // other braces convert to that.
    for (const auto& [name, text] : {std::pair<const char*, const char*>{"startControl", "20"},
                                     {"stopControl", "50000"},
                                     {"pointsControl", "5"},
                                     {"totalPointsControl", "30"},
                                     {"amplitudeControl", "60"},
                                     {"offsetControl", "20"},
                                     {"settleControl", "50"}})
        QVERIFY2(typeValue(control(response, name), text), name);
    response->findChild<QComboBox*>("referenceBox")->setCurrentIndex(2);
    response->findChild<QComboBox*>("responseBox")->setCurrentIndex(3);
}

void TestInstrumentSetup::savedSetupGivesTheSameCommandsAndControls() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fileName = folder.filePath("lab.json");
    Commands byHand;
    QStringList shownByHand;
    {
        // The block destroys the first windows before the second set is built. The lookups over
        // top-level windows then find the new ones, which start from their defaults.
        ProtocolBench bench;
        const InstrumentSet instruments(&bench.protocol, nullptr);
        STEP(setEverySettingByHand(instruments));
        // No further wait is needed, since enter() has already waited for each throttled value
        // that the board gets.
        byHand = lastCommands(bench);
        shownByHand = shownSettings(instruments);
        QString error;
        QVERIFY2(SetupFile::save(InstrumentSetup(instruments).read(), fileName, &error),
                 qPrintable(error));
    }
    // Every command a setting travels in went out: the oscilloscope's T, P, M, C, R, D, F and B,
    // the generator's P, R, A, O and V, the PWM output's F and D, the voltmeter's A.
    QCOMPARE(byHand.size(), 16);

    const SetupFile::Reading reading = SetupFile::read(fileName);
    QVERIFY2(reading.ok, qPrintable(reading.error));
    // A file that the program has just written itself must be read back without a single remark.
    QVERIFY2(reading.notes.isEmpty(), qPrintable(reading.notes.join('\n')));
    ProtocolBench bench;
    const InstrumentSet instruments(&bench.protocol, nullptr);
    InstrumentSetup(instruments).apply(reading.setup);
    // The applied values reach the board through the throttled controls, so the comparison is
    // repeated until it holds or the time is up. Splitting into lines lets a failure point to the
    // first command that differs.
    QTRY_COMPARE_WITH_TIMEOUT(describe(lastCommands(bench)).split('\n'),
                              describe(byHand).split('\n'), ThrottleWaitMs);
    // Compared only after the commands have arrived, when the windows have taken over the applied
    // values.
    QCOMPARE(shownSettings(instruments), shownByHand);
}

// A teacher's setup may name a few settings: the others stay as the user left them, and only
// the named ones reach the board.
void TestInstrumentSetup::partialSetupLeavesTheRestAlone() {
    ProtocolBench bench;
    const InstrumentSet instruments(&bench.protocol, nullptr);
    QWidget* generator = instruments.window(FunctionId::Generator);
    // Gives the generator a user setting other than the one in the setup, so a reset of the others
    // to their defaults would show.
    STEP(enter(generator, "offsetSlider", "20"));
    // From here on, only commands caused by apply() count.
    bench.clearWritten();
    const QStringList before = shownSettings(instruments);

    Setup setup;
    // The key is a path from the setup schema. Paths missing from the map mean that the setting
    // stays as it is.
    setup.values.insert("generator.amplitude", 50.0);
    InstrumentSetup(instruments).apply(setup);
    // The expected map has a single entry and the whole maps are compared, so a command for any
    // other setting would make them differ.
    QTRY_COMPARE_WITH_TIMEOUT(describe(lastCommands(bench)),
                              describe({{{FunctionId::Generator, 'A'}, 32767}}), ThrottleWaitMs);
    QStringList changed = shownSettings(instruments);
    QStringList expected = before;
    // The replacement relies on the amplitude's starting value of 100. With another default it
    // would match nothing and leave the expected list equal to the one before.
    expected.replaceInStrings("GeneratorWidget field amplitudeSlider 100",
                              "GeneratorWidget field amplitudeSlider 50");
    QCOMPARE(changed, expected);
    // Catches that case: without this check, an amplitude that never changed could pass as a
    // match.
    QVERIFY(changed != before);
}

QTEST_MAIN(TestInstrumentSetup)
#include "tst_instrumentsetup.moc"
