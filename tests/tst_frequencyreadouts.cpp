// The two windows that read a frequency from the board: the PWM input (with resolution and duty
// cycle) and the pulse counter.

#include "PWMInputWidget.h"
#include "ProtocolBench.h"
#include "ProtocolCodes.h"
#include "PulseCounterWidget.h"
#include "RunLight.h"
#include "RunningIcon.h"
#include "WidgetFinder.h"
#include "WireFrames.h"

#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

// Feeds made-up board frames to a PWM input or pulse counter window and checks its labels, its
// yielded frequency, its run light and the bytes it writes back. Payload builders make the raw
// words, and ReadoutBench wraps them in a transfer frame and passes them to the protocol that the
// window listens on. Each test builds its own ReadoutBench for every data row, so no state passes
// from one row to the next. The order inside a test matters where the light is involved, because
// it goes out by time-out and not at once.
constexpr int PwmInputId = FunctionId::PWMInput;
constexpr int CounterId = FunctionId::PulseCounter;
// Ticks per second. Periods and widths in the PWM readings are counted in these ticks, so a period
// of 72000 means 1 kHz.
constexpr quint32 BoardClock = 72000000;
// Well beyond the light's time-out of one second.
constexpr int LightTimeoutMs = 5000;

// Writes three 32-bit words at their offsets, low byte first whatever the host's byte order: a
// period of 72000 (0x00011940) becomes 40 19 01 00. Width is the high time in ticks, so 18000 of
// 72000 gives a duty cycle of 25 %.
QByteArray pwmReading(quint32 clock, quint32 period, quint32 width) {
    QByteArray payload(Payload::PWMInput::Size, '\0');
    qToLittleEndian(clock, payload.data() + Payload::PWMInput::ClockOffset);
    qToLittleEndian(period, payload.data() + Payload::PWMInput::PeriodOffset);
    qToLittleEndian(width, payload.data() + Payload::PWMInput::WidthOffset);
    return payload;
}

QByteArray counterReading(quint32 hertz) {
    QByteArray payload(Payload::PulseCounter::Size, '\0');
    qToLittleEndian(hertz, payload.data() + Payload::PulseCounter::FrequencyOffset);
    return payload;
}

QString withPlusMinus(const char* text) {
    return QString::fromUtf8(text);
}

// One of the two windows on a protocol whose port is a memory device.
struct ReadoutBench {
    // Any id other than PwmInputId builds the counter window. Both branches are wrapped as QWidget
    // pointers because the conditional operator needs one common type. The spy uses the string
    // form of the signal, since QWidget itself declares no yieldFrequency.
    explicit ReadoutBench(int id)
        : functionId(id),
          window(id == PwmInputId
                     ? std::unique_ptr<QWidget>(new PWMInputWidget(&bench.protocol, id))
                     : std::unique_ptr<QWidget>(new PulseCounterWidget(&bench.protocol, id))),
          frequencies(window.get(), SIGNAL(yieldFrequency(float))) {}

    // The channel can differ from the window's own, which lets a test send a reading meant for the
    // other instrument.
    void receive(const QByteArray& payload, int channel) {
        bench.receive(WireFrames::transferFrame(channel, payload));
    }
    void receive(const QByteArray& payload) { receive(payload, functionId); }
    // A valid reading for this window, 1 kHz or 999 Hz. The rejected payloads in
    // readingsThatShowNothing encode other frequencies, so a wrongly accepted one would change the
    // labels.
    QByteArray anyReading() const {
        return functionId == PwmInputId ? pwmReading(BoardClock, 72000, 18000)
                                        : counterReading(999);
    }
    // The readings' labels, leaving out the notice of an instrument that the board does not
    // offer while it is hidden.
    QStringList labels() const {
        QStringList texts;
        const QLayout* layout = window->layout();
        for (int i = 0; i < layout->count(); ++i) {
            auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget());
            // Tests isHidden and not isVisible: the bench never calls show() on the window, and
            // children of an unshown window are not visible even when nobody hid them.
            if (label && !label->isHidden())
                texts.append(label->text());
        }
        return texts;
    }
    QString light() const { return runLightText(window.get()); }
    // The run command's code is taken from PWMInput for both windows, so only the function id
    // tells the two expected frames apart.
    QByteArray runFrame(quint32 value) const {
        return WireFrames::commandFrame(Command::PWMInput::Run, functionId, value);
    }

    // Declaration order is construction order: the window needs the bench's protocol and the spy
    // needs the window. Destruction runs in reverse, so the window is gone before its protocol.
    int functionId;
    ProtocolBench bench;
    std::unique_ptr<QWidget> window;
    QSignalSpy frequencies;
};

// Has to be called from a _data function, where QTest accepts columns and rows.
void addInstrumentRows() {
    QTest::addColumn<int>("functionId");
    QTest::newRow("PWM input") << PwmInputId;
    QTest::newRow("pulse counter") << CounterId;
}

} // namespace

class TestFrequencyReadouts : public QObject {
    Q_OBJECT
private slots:
    void windowLayout_data();
    void windowLayout();
    void readings_data();
    void readings();
    void readingsThatShowNothing_data();
    void readingsThatShowNothing();
    void buttonsDriveBoardAndLight_data();
    void buttonsDriveBoardAndLight();
    void reconnectionSendsNothing_data();
    void reconnectionSendsNothing();
};

void TestFrequencyReadouts::windowLayout_data() {
    QTest::addColumn<int>("functionId");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("PWM input") << PwmInputId << QStringList{"Frequency:", "Duty cycle:"};
    QTest::newRow("pulse counter") << CounterId << QStringList{"Frequency:"};
}

// The labels, then "Start", "Stop", the light and the notice of an instrument the board does
// not offer, hidden.
void TestFrequencyReadouts::windowLayout() {
    QFETCH(int, functionId);
    QFETCH(QStringList, labels);

    ReadoutBench readout(functionId);
    const QLayout* layout = readout.window->layout();
    const int buttonsAt = labels.size();
    // Four items follow the labels: two buttons, the light and the notice.
    QCOMPARE(layout->count(), buttonsAt + 4);
    QCOMPARE(readout.labels(), labels);
    QCOMPARE(layout->itemAt(buttonsAt)->widget(),
             WidgetFinder::button(readout.window.get(), "Start"));
    QCOMPARE(layout->itemAt(buttonsAt + 1)->widget(),
             WidgetFinder::button(readout.window.get(), "Stop"));
    QCOMPARE(layout->itemAt(buttonsAt + 2)->widget(), readout.window->findChild<RunningIcon*>());
    QVERIFY(layout->itemAt(buttonsAt + 3)->widget()->isHidden());
    QCOMPARE(readout.light(), QStringLiteral("Stopped"));
    QCOMPARE(readout.window->minimumWidth(), 300);
}

void TestFrequencyReadouts::readings_data() {
    QTest::addColumn<int>("functionId");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<float>("yielded");

    // The figure after ± is the change that one more tick of period would make: 72000000/72000 -
    // 72000000/72001 = 0.0138887 Hz. Exactly 1000 does not yet step up to kHz.
    QTest::newRow("PWM input 1 kHz stays in Hz")
        << PwmInputId << pwmReading(BoardClock, 72000, 18000)
        << QStringList{withPlusMinus("Frequency: 1000.000 Hz ± 0.0138887"), "Duty cycle: 25.0 %"}
        << 1000.0f;
    // The uncertainty is in the unit of the value: 100000 - 72000000/721 = 138.696 Hz, shown as
    // 0.138696 under kHz.
    QTest::newRow("PWM input 100 kHz")
        << PwmInputId << pwmReading(BoardClock, 720, 360)
        << QStringList{withPlusMinus("Frequency: 100.000 kHz ± 0.138696"), "Duty cycle: 50.0 %"}
        << 100000.0f;
    // Numbers are padded with spaces to seven characters, so 2.000 gets two in front.
    QTest::newRow("PWM input 2 MHz padded")
        << PwmInputId << pwmReading(BoardClock, 36, 9)
        << QStringList{withPlusMinus("Frequency:   2.000 MHz ± 0.0540541"), "Duty cycle: 25.0 %"}
        << 2e6f;
    // One tick more halves the frequency, hence an uncertainty of 2147.48 MHz.
    QTest::newRow("PWM input no step beyond MHz")
        << PwmInputId << pwmReading(0xFFFFFFFFu, 1, 1)
        << QStringList{withPlusMinus("Frequency: 4294.967 MHz ± 2147.48"), "Duty cycle: 100.0 %"}
        << 4294967295.0f;
    // One tick more than the longest period must not wrap round to a period of 0.
    QTest::newRow("PWM input longest period")
        << PwmInputId << pwmReading(BoardClock, 0xFFFFFFFFu, 0)
        << QStringList{withPlusMinus("Frequency:   0.017 Hz ± 3.90313e-12"), "Duty cycle: 0.0 %"}
        << float(BoardClock / 4294967295.0);
    // The extra four bytes must change nothing: the expected labels are those of the plain 100 kHz
    // row.
    QTest::newRow("PWM input reads the first three words")
        << PwmInputId << pwmReading(BoardClock, 720, 360) + QByteArray(4, '\x7F')
        << QStringList{withPlusMinus("Frequency: 100.000 kHz ± 0.138696"), "Duty cycle: 50.0 %"}
        << 100000.0f;
    // No period, no edges: nothing to divide by, and both labels say why.
    QTest::newRow("PWM input without signal")
        << PwmInputId << pwmReading(BoardClock, 0, 0)
        << QStringList{"Frequency: no signal", "Duty cycle: no signal"} << 0.0f;

    QTest::newRow("counter 999") << CounterId << counterReading(999)
                                 << QStringList{"Frequency: 999.000 Hz"} << 999.0f;
    QTest::newRow("counter 1000 stays in Hz")
        << CounterId << counterReading(1000) << QStringList{"Frequency: 1000.000 Hz"} << 1000.0f;
    // The first whole number of hertz past the limit changes the unit.
    QTest::newRow("counter 1001 padded")
        << CounterId << counterReading(1001) << QStringList{"Frequency:   1.001 kHz"} << 1001.0f;
    QTest::newRow("counter 12,345,678") << CounterId << counterReading(12345678)
                                        << QStringList{"Frequency:  12.346 MHz"} << 12345678.0f;
    // A float cannot hold 4294967295 exactly; the literal and the yielded value both round to
    // 4294967296.
    QTest::newRow("counter largest word")
        << CounterId << counterReading(4294967295u) << QStringList{"Frequency: 4294.967 MHz"}
        << 4294967295.0f;
    // Zero is an ordinary reading here, shown as a number, whereas the PWM input reports no signal
    // for a zero period.
    QTest::newRow("counter without pulses")
        << CounterId << counterReading(0) << QStringList{"Frequency:   0.000 Hz"} << 0.0f;
    QTest::newRow("counter reads the first word")
        << CounterId << counterReading(1001) + QByteArray(4, '\x7F')
        << QStringList{"Frequency:   1.001 kHz"} << 1001.0f;
}

void TestFrequencyReadouts::readings() {
    QFETCH(int, functionId);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, labels);
    QFETCH(float, yielded);

    ReadoutBench readout(functionId);
    readout.receive(payload);
    QCOMPARE(readout.labels(), labels);
    // One reading yields exactly one signal, including the rows that yield 0.
    QCOMPARE(readout.frequencies.size(), 1);
    QCOMPARE(readout.frequencies.first().first().toFloat(), yielded);
    QCOMPARE(readout.light(), QStringLiteral("Running"));
    // Receiving a reading makes the window send nothing to the board.
    QCOMPARE(readout.bench.written(), QByteArray());
}

void TestFrequencyReadouts::readingsThatShowNothing_data() {
    QTest::addColumn<int>("functionId");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("channel");

    // One byte short of the three words.
    QTest::newRow("PWM input, 11 bytes")
        << PwmInputId << pwmReading(BoardClock, 720, 360).left(11) << PwmInputId;
    QTest::newRow("PWM input, empty") << PwmInputId << QByteArray() << PwmInputId;
    // The payload is one the window would accept on its own channel, so only the channel can be
    // the reason to ignore it.
    QTest::newRow("PWM input, a counter reading")
        << PwmInputId << pwmReading(BoardClock, 720, 360) << CounterId;
    QTest::newRow("counter, 3 bytes") << CounterId << counterReading(1001).left(3) << CounterId;
    QTest::newRow("counter, empty") << CounterId << QByteArray() << CounterId;
    QTest::newRow("counter, a PWM input reading")
        << CounterId << counterReading(1001) << PwmInputId;
}

void TestFrequencyReadouts::readingsThatShowNothing() {
    QFETCH(int, functionId);
    QFETCH(QByteArray, payload);
    QFETCH(int, channel);

    ReadoutBench readout(functionId);
    // A good reading comes first, so that the test proves old labels are kept and not merely that
    // empty ones stay empty.
    readout.receive(readout.anyReading());
    const QStringList shown = readout.labels();
    readout.frequencies.clear();
    // The light has to go out before the bad payload arrives; while it still says "Running", a
    // wrongly restarted light could not be noticed.
    QTRY_COMPARE_WITH_TIMEOUT(readout.light(), QStringLiteral("Stopped"), LightTimeoutMs);

    readout.receive(payload, channel);
    // A transfer of size 0 is completed by the next byte the board sends.
    readout.bench.receive("\n");
    QCOMPARE(readout.labels(), shown);
    QCOMPARE(readout.frequencies.size(), 0);
    QCOMPARE(readout.light(), QStringLiteral("Stopped"));
}

void TestFrequencyReadouts::buttonsDriveBoardAndLight_data() {
    addInstrumentRows();
}

void TestFrequencyReadouts::buttonsDriveBoardAndLight() {
    QFETCH(int, functionId);

    ReadoutBench readout(functionId);
    QVERIFY(WidgetFinder::press(readout.window.get(), "Start"));
    QCOMPARE(readout.bench.written(), readout.runFrame(Command::RunValue::Start));
    // Start alone only sets the light to waiting; the first reading turns it to running.
    QCOMPARE(readout.light(), QStringLiteral("Waiting"));

    readout.receive(readout.anyReading());
    QCOMPARE(readout.light(), QStringLiteral("Running"));

    // Drops the Start frame so that the Stop frame is compared alone.
    readout.bench.clearWritten();
    QVERIFY(WidgetFinder::press(readout.window.get(), "Stop"));
    QCOMPARE(readout.bench.written(), readout.runFrame(Command::RunValue::Stop));
    // Stop does not switch the light off. It stays on from the last reading until its time-out
    // passes without another.
    QCOMPARE(readout.light(), QStringLiteral("Running"));
    QTRY_COMPARE_WITH_TIMEOUT(readout.light(), QStringLiteral("Stopped"), LightTimeoutMs);
}

void TestFrequencyReadouts::reconnectionSendsNothing_data() {
    addInstrumentRows();
}

void TestFrequencyReadouts::reconnectionSendsNothing() {
    QFETCH(int, functionId);
    ReadoutBench readout(functionId);
    // No button was pressed before, so this covers a window that has not been started.
    QCOMPARE(readout.bench.reconnect(), QByteArray());
}

// Supplies a main with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFrequencyReadouts)
#include "tst_frequencyreadouts.moc"
