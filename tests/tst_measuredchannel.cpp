/*
 * Checks which channel the readings, the recorder and the spectrum are taken from while channels
 * are switched on and off. MeasuredChannel is tested by itself first; the other tests work a whole
 * scope window on a memory port with clicks and keys, feed it captures and compare its labels and
 * signals. Expected readings come mostly from a second window that is fed one channel's signal
 * alone, so reading the wrong channel gives a text that does not match. In the masks bit 0 is
 * channel 1, and choices count channels from 0, while the texts on the screen count from 1.
 */
#include "ButtonHit.h"
#include "ChannelControl.h"
#include "ChannelReadings.h"
#include "ChannelSelector.h"
#include "MeasuredChannel.h"
#include "ScopeOnMemoryPort.h"
#include "ScopeWidget.h"
#include "WidgetFinder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr int Channels = 4;
constexpr int Samples = 256;
const int FirstOn = MeasuredChannel::FirstOn;
const int None = MeasuredChannel::None;

QByteArray analogCapture(const QVector<QVector<int>>& codesPerChannel) {
    return ScopeOnMemoryPort::analogPayload(codesPerChannel);
}

// Each channel has a signal of its own: its own levels, period and duty cycle, so that every
// reading tells which channel it came from.
QVector<int> channelCodes(int channel) {
    // Channel index 2 has a period of 24 samples, the first 8 at code 3400 and the other 16 at
    // 600. The longest period, 32 samples for index 3, still fits 8 times into the 256 samples.
    const int period = 8 + 8 * channel;
    const int high = 2 + 3 * channel;
    QVector<int> codes(Samples);
    for (int i = 0; i < Samples; ++i) {
        codes[i] = i % period < high ? 3000 + 200 * channel : 300 * channel;
    }
    return codes;
}

// A capture of the channels that are on, in channel order, as the board sends it.
QByteArray captureOf(quint32 mask) {
    // A stream's place in the capture is not its channel number once an earlier channel is off:
    // the mask 0b0110 puts channel index 1 at place 0 and index 2 at place 1.
    QVector<QVector<int>> codes;
    for (int channel = 0; channel < Channels; ++channel) {
        if (mask & (1u << channel)) {
            codes.append(channelCodes(channel));
        }
    }
    return analogCapture(codes);
}

// Searches all descendants and gives the first match, or null if no label starts with the prefix.
QLabel* labelStartingWith(const QObject* parent, const QString& prefix) {
    const auto labels = parent->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->text().startsWith(prefix)) {
            return label;
        }
    }
    return nullptr;
}

// A missing label gives a text that names the prefix, so a failed comparison shows what was looked
// for.
QString labelText(const QObject* parent, const QString& prefix) {
    const QLabel* label = labelStartingWith(parent, prefix);
    return label ? label->text() : QStringLiteral("(no label %1)").arg(prefix);
}

// Looks through the windows of the whole application, not those of one bench, and gives null if
// the title is not found or the window is of another type. With two benches alive, the title fits
// two windows.
template <typename T> T* windowTitled(const QString& title) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowTitle() == title) {
            return qobject_cast<T*>(window);
        }
    }
    return nullptr;
}

// Chooses an entry the way a keyboard user does: from the top, one step down at a time.
void pick(ChannelSelector* selector, int choice) {
    QComboBox* box = selector->findChild<QComboBox*>("channelBox");
    QVERIFY(box);
    // Entry 0 is the first channel on and the channels follow it, so channel index 2 is entry 3.
    const int index = choice == FirstOn ? 0 : choice + 1;
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i) {
        QTest::keyClick(box, Qt::Key_Down);
    }
    // Shows that the keys arrived at the wanted entry; a shorter list would have stopped before
    // it.
    QCOMPARE(box->currentIndex(), index);
}

// A scope window on a memory port, with the controls these tests use.
struct ScopeBench : ScopeOnMemoryPort {
    // Clicks the channel boxes whose state differs from the mask.
    void switchChannels(quint32 mask) {
        auto* control = scope->findChild<ChannelControl*>();
        for (int channel = 0; channel < Channels; ++channel) {
            QCheckBox* box = WidgetFinder::childWithText<QCheckBox>(
                control, QStringLiteral("Channel %1").arg(channel + 1));
            // The mask gives 4 for channel index 2, not 1, so it is turned into a bool before the
            // comparison. Boxes that already fit are left alone, because a click would switch them
            // over.
            if (box->isChecked() != bool(mask & (1u << channel))) {
                clickButton(box);
            }
        }
        QCOMPARE(control->getActiveChannelMask(), mask);
    }
    // The selector of the measurements is found below the scope window. Those of the recorder and
    // the spectrum sit in windows of their own, which are looked up by title; names other than
    // "recorderChannel" lead to the spectrum window. That window has to exist, as the result is
    // used without a check.
    ChannelSelector* selector(const char* name) const {
        auto* found = scope->findChild<ChannelSelector*>(name);
        if (found == nullptr) {
            found = windowTitled<QWidget>(name == QLatin1String("recorderChannel")
                                              ? QStringLiteral("Average Voltage")
                                              : QStringLiteral("Oscilloscope Spectrum"))
                        ->findChild<ChannelSelector*>(name);
        }
        return found;
    }
    QString spectrumFrequency() const {
        return labelText(windowTitled<QWidget>("Oscilloscope Spectrum"), "Main frequency:");
    }
};

// What the window shows of one channel's signal when it is the only channel on.
struct AloneReadings {
    QString average;
    QString frequency;
    QString duty;
    QString spectrum;
    float recorded;
};

// Builds a bench of its own and feeds it the signal as a single stream, without switching any
// channel. The bench is gone on return; only the texts and the number are kept.
AloneReadings readingsAlone(int channel) {
    ScopeBench bench;
    QSignalSpy recorded(bench.scope.get(), &ScopeWidget::yieldAverageVoltage);
    bench.capture(analogCapture({channelCodes(channel)}));
    // A recorded value of -1 marks that the window reported no average at all.
    return {labelText(bench.scope.get(), "Average:"), labelText(bench.scope.get(), "Frequency:"),
            labelText(bench.scope.get(), "Duty cycle:"), bench.spectrumFrequency(),
            recorded.isEmpty() ? -1.0f : recorded.last().at(0).toFloat()};
}

} // namespace

class TestMeasuredChannel : public QObject {
    Q_OBJECT

private slots:
    void channelAmongTheOnes_data();
    void channelAmongTheOnes();
    void readingsOfTheChosenChannel_data();
    void readingsOfTheChosenChannel();
    void pickedChannelComesBackWhenSwitchedOn();
    void pickingShowsTheLastCaptureAgain();
    void noChannelOn();
    void recorderAndSpectrumChooseApart();
    void dutyCycleReading_data();
    void dutyCycleReading();
};

void TestMeasuredChannel::channelAmongTheOnes_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<int>("measured");
    QTest::addColumn<bool>("standsIn");

    QTest::newRow("first on: channel 1") << FirstOn << 0b0001u << 0 << false;
    QTest::newRow("first on: channel 2 and 3") << FirstOn << 0b0110u << 1 << false;
    QTest::newRow("first on: only channel 4") << FirstOn << 0b1000u << 3 << false;
    QTest::newRow("first on: none") << FirstOn << 0u << None << false;
    QTest::newRow("picked and on") << 2 << 0b0101u << 2 << false;
    QTest::newRow("picked channel 4 and on") << 3 << 0b1111u << 3 << false;
    // Channel index 2 is picked but off, so the lowest channel on is read and standsIn() says that
    // the picked one is not.
    QTest::newRow("picked and off") << 2 << 0b0011u << 0 << true;
    QTest::newRow("picked and off, later one on") << 0 << 0b1000u << 3 << true;
    // standsIn() is true even though nothing is read: it tells that the picked channel is off, not
    // that another one was found.
    QTest::newRow("picked, none on") << 3 << 0u << None << true;
    // A choice outside 0 to 3 acts like FirstOn. With 4 picked and the mask 0b0010, channel index
    // 1 is read and no replacement is reported; the negative row works the same way.
    QTest::newRow("beyond the channels") << 4 << 0b0010u << 1 << false;
    QTest::newRow("negative") << -7 << 0b0100u << 2 << false;
}

void TestMeasuredChannel::channelAmongTheOnes() {
    QFETCH(int, choice);
    QFETCH(quint32, mask);
    MeasuredChannel channel(Channels);
    channel.pick(choice);
    QTEST(channel.channelAmong(mask), "measured");
    QTEST(channel.standsIn(mask), "standsIn");
}

void TestMeasuredChannel::readingsOfTheChosenChannel_data() {
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("measured");
    QTest::addColumn<QString>("firstOnEntry");
    QTest::addColumn<QString>("note");

    QTest::newRow("default") << 0b0001u << FirstOn << 0 << "First channel on (1)"
                             << "";
    QTest::newRow("default follows channel 1 off")
        << 0b0110u << FirstOn << 1 << "First channel on (2)"
        << "";
    QTest::newRow("channel 3 of three") << 0b0111u << 2 << 2 << "First channel on (1)"
                                        << "";
    QTest::newRow("channel 4 with channel 3") << 0b1100u << 3 << 3 << "First channel on (3)"
                                              << "";
    QTest::newRow("channel 2 off") << 0b0101u << 1 << 0 << "First channel on (1)"
                                   << "Channel 2 is off: channel 1 is read instead.";
    QTest::newRow("channel 1 off") << 0b1100u << 0 << 2 << "First channel on (3)"
                                   << "Channel 1 is off: channel 3 is read instead.";
}

void TestMeasuredChannel::readingsOfTheChosenChannel() {
    QFETCH(quint32, mask);
    QFETCH(int, choice);
    QFETCH(int, measured);
    QFETCH(QString, firstOnEntry);
    QFETCH(QString, note);
    // Read before the bench below exists, because the spectrum window is found by its title and a
    // second bench would add another window with that title.
    const AloneReadings alone = readingsAlone(measured);
    // The recorder and the spectrum keep the first channel on.
    const AloneReadings first = readingsAlone(MeasuredChannel(Channels).channelAmong(mask));

    ScopeBench bench;
    bench.switchChannels(mask);
    ChannelSelector* selector = bench.selector("measurementChannel");
    pick(selector, choice);
    // Created after the channels are switched and the choice is made, so the spies count only what
    // the capture itself causes.
    QSignalSpy measuredReadings(bench.scope.get(), &ScopeWidget::channelMeasured);
    QSignalSpy recorded(bench.scope.get(), &ScopeWidget::yieldAverageVoltage);
    bench.capture(captureOf(mask));

    QCOMPARE(bench.scope->measuredChannel(), measured);
    QCOMPARE(labelText(bench.scope.get(), "Average:"), alone.average);
    QCOMPARE(labelText(bench.scope.get(), "Frequency:"), alone.frequency);
    QCOMPARE(labelText(bench.scope.get(), "Duty cycle:"), alone.duty);
    QCOMPARE(measuredReadings.size(), 1);
    // For channel index 2 the highest code is 3400, and 3400 * 3.3 / 4096 is about 2.739 V. The
    // maximum is compared with that to within 0.1 mV.
    const auto readings = measuredReadings.at(0).at(0).value<ChannelReadings>();
    QCOMPARE(readings.channel, measured);
    // The readings are the channel's own volts, without the offset that stacks its trace.
    QVERIFY(qAbs(readings.max - (3000 + 200 * measured) * 3.3 / 4096) < 1e-4);
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(recorded.at(0).at(0).toFloat(), first.recorded);
    QCOMPARE(bench.spectrumFrequency(), first.spectrum);

    QCOMPARE(selector->findChild<QComboBox*>("channelBox")->itemText(0), firstOnEntry);
    auto* noteLabel = selector->findChild<QLabel*>("channelNote");
    QCOMPARE(noteLabel->text(), note);
    // isVisibleTo() asks about the label within its selector, so the answer does not depend on
    // whether the window is on the screen.
    QCOMPARE(noteLabel->isVisibleTo(selector), !note.isEmpty());
    QCOMPARE(noteLabel->textFormat(), Qt::PlainText);
}

// The pick outlives the time its channel is off: the lowest channel on is read meanwhile, and the
// picked one returns without being picked again.
void TestMeasuredChannel::pickedChannelComesBackWhenSwitchedOn() {
    ScopeBench bench;
    QSignalSpy changes(bench.scope.get(), &ScopeWidget::measuredChannelChanged);
    bench.switchChannels(0b0011);
    pick(bench.selector("measurementChannel"), 1);
    // The keys pass the entry of channel index 0 on the way, but that channel was already being
    // read as the first one on, so only the last step is a change.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.last().at(0).toInt(), 1);

    bench.switchChannels(0b0001);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.last().at(0).toInt(), 0);
    bench.capture(captureOf(0b0001));
    QCOMPARE(labelText(bench.scope.get(), "Average:"), readingsAlone(0).average);

    bench.switchChannels(0b0011);
    QCOMPARE(changes.size(), 3);
    QCOMPARE(changes.last().at(0).toInt(), 1);
    bench.capture(captureOf(0b0011));
    QCOMPARE(labelText(bench.scope.get(), "Average:"), readingsAlone(1).average);
    // Switching on a channel that is not read changes nothing.
    bench.switchChannels(0b0111);
    QCOMPARE(changes.size(), 3);
}

// A capture taken before the choice holds every channel that was on: picking one shows its
// readings at once, and records nothing twice.
void TestMeasuredChannel::pickingShowsTheLastCaptureAgain() {
    ScopeBench bench;
    bench.switchChannels(0b1011);
    bench.capture(captureOf(0b1011));
    // The spies start after the capture, so the zeros below show that reading it again for the
    // labels sends neither signal.
    QSignalSpy recorded(bench.scope.get(), &ScopeWidget::yieldAverageVoltage);
    QSignalSpy measuredReadings(bench.scope.get(), &ScopeWidget::channelMeasured);

    // With index 2 off, channel index 3 is the third stream of the capture, so the window has to
    // find it by the mask the capture was taken with.
    pick(bench.selector("measurementChannel"), 3);

    QCOMPARE(labelText(bench.scope.get(), "Average:"), readingsAlone(3).average);
    QCOMPARE(labelText(bench.scope.get(), "Duty cycle:"), readingsAlone(3).duty);
    QCOMPARE(recorded.size(), 0);
    QCOMPARE(measuredReadings.size(), 0);
}

void TestMeasuredChannel::noChannelOn() {
    ScopeBench bench;
    QSignalSpy changes(bench.scope.get(), &ScopeWidget::measuredChannelChanged);
    bench.switchChannels(0);
    QCOMPARE(bench.scope->measuredChannel(), None);
    // Going from a channel to none is reported as a change like others, with None as the channel.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.last().at(0).toInt(), None);
    ChannelSelector* selector = bench.selector("measurementChannel");
    QCOMPARE(selector->findChild<QLabel*>("channelNote")->text(),
             QStringLiteral("No channel is on."));
    QCOMPARE(selector->findChild<QComboBox*>("channelBox")->itemText(0),
             QStringLiteral("First channel on (none)"));
}

void TestMeasuredChannel::recorderAndSpectrumChooseApart() {
    // Both are read before the bench is made, for the spectrum text is looked up by window title.
    const AloneReadings second = readingsAlone(1);
    const AloneReadings fourth = readingsAlone(3);
    ScopeBench bench;
    bench.switchChannels(0b1011);
    QSignalSpy recorded(bench.scope.get(), &ScopeWidget::yieldAverageVoltage);
    ChannelSelector* recorder = bench.selector("recorderChannel");
    ChannelSelector* spectrum = bench.selector("spectrumChannel");
    QVERIFY(recorder && spectrum);
    QCOMPARE(recorder->window()->windowTitle(), QStringLiteral("Average Voltage"));
    QCOMPARE(spectrum->window()->windowTitle(), QStringLiteral("Oscilloscope Spectrum"));

    pick(recorder, 1);
    pick(spectrum, 3);
    bench.capture(captureOf(0b1011));

    // Picking for the recorder and the spectrum leaves the measurements on the first channel on.
    // Only the average is used from this extra window, which is read from its own scope and not by
    // title.
    QCOMPARE(labelText(bench.scope.get(), "Average:"), readingsAlone(0).average);
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(recorded.at(0).at(0).toFloat(), second.recorded);
    QCOMPARE(bench.spectrumFrequency(), fourth.spectrum);
    QCOMPARE(bench.scope->measuredChannel(), 0);
}

void TestMeasuredChannel::dutyCycleReading_data() {
    QTest::addColumn<QVector<int>>("codes");
    QTest::addColumn<QString>("duty");

    // Builds a pulse train in which the first samples of each period are high: pulses(16, 4, 256)
    // is high for 4 samples of 16, or 25 %.
    auto pulses = [](int period, int high, int count) {
        QVector<int> codes(count);
        for (int i = 0; i < count; ++i) {
            codes[i] = i % period < high ? 4000 : 100;
        }
        return codes;
    };
    QTest::newRow("25 %") << pulses(16, 4, 256) << "Duty cycle:  25.0 %";
    // The capture ends in the middle of a period: 130 of the 256 samples are high, which would be
    // 50.8 %. The expected 50.0 % needs a count over whole periods.
    QTest::newRow("half") << pulses(10, 5, 256) << "Duty cycle:  50.0 %";
    // Likewise 130 of 1024 samples are high, or 12.7 %, because the last period is cut off after
    // its high part; 10 of 80 gives 12.5 %.
    QTest::newRow("one in eight") << pulses(80, 10, 1024) << "Duty cycle:  12.5 %";
    QTest::newRow("all but one") << pulses(100, 99, 1024) << "Duty cycle:  99.0 %";
    // One and a half periods are too few for a reading, so the label keeps its dashes.
    QTest::newRow("under two periods") << pulses(100, 30, 150) << "Duty cycle: ---";
    QTest::newRow("flat") << QVector<int>(64, 2000) << "Duty cycle: ---";
}

void TestMeasuredChannel::dutyCycleReading() {
    QFETCH(QVector<int>, codes);
    ScopeBench bench;
    // A window without a capture shows dashes, so the text compared below has to come from the
    // capture or be the same dashes again.
    QCOMPARE(labelText(bench.scope.get(), "Duty cycle:"), QStringLiteral("Duty cycle: ---"));
    bench.capture(analogCapture({codes}));
    QTEST(labelText(bench.scope.get(), "Duty cycle:"), "duty");
}

// Creates a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestMeasuredChannel)
#include "tst_measuredchannel.moc"
