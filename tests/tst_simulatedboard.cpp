/*
 * Drives a simulated board through the viewer's own protocol code and checks what comes back
 * against values worked out from the commands. A bench owns a clock that moves just when the test
 * steps it, the board behind an in-process device, the protocol and the decoder of captures. A
 * command is written through the protocol; stepping the clock lets the board act, and reading
 * after each step turns its bytes into recorded replies and transfers, which the tests then
 * examine. The noise comes from a seed and time from the clock, so runs on the bench are
 * repeatable; one last device runs on real time instead.
 */
#include "CommandEncoding.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "Protocol.h"
#include "SimulatedBoard.h"
#include "SimulatedBoardDevice.h"
#include "StdoutCapture.h"
#include "SteppedBoardClock.h"
#include "SweepPlan.h"
#include "ToneMeasurement.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr quint64 Seed = 20240611;
constexpr int ReadBufferBytes = 1024;
// The board's rates are this clock divided by a whole number, so 72000 gives 1 kHz. Periods and
// pulse widths are reported in its ticks as well.
constexpr quint32 BaseClock = 72000000;
// One bit per function number: 0x7E has bits 1 to 6 set. From the commands used here these are 1
// the oscilloscope, 2 the PWM output, 3 the voltmeter, 4 the PWM input, 5 the generator and 6 the
// counter.
constexpr int AllFunctions = 0x7E;
constexpr double FullScale = 3.3;
constexpr int VoltmeterInputs = 3;

// One block of data from the board, stamped with the board's time at which it was read. The stamp
// is as coarse as the step of the run that read it.
struct Transfer {
    int channel;
    QByteArray payload;
    qint64 microseconds;
};

struct ReplyRecord {
    int functionId;
    char code;
    quint32 value;
};

// Reads four bytes with the lowest first: 40 19 01 00 gives 0x00011940, which is 72000. The detour
// through quint8 keeps a byte above 127 from spreading its sign over the upper bits. The offset
// must leave four bytes in the payload.
quint32 word(const QByteArray& bytes, int offset) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= quint32(quint8(bytes.at(offset + i))) << (8 * i);
    return value;
}

// The viewer's side of a simulated board: the project's Protocol reads the board through the
// in-process device while the test steps the board's clock, and every capture is decoded by the
// project's DataSet as the oscilloscope window would.
class BoardBench : public QObject {
public:
    // The converter maps codes 0 to 4096 onto 0 to 3.3 V, so one step is about 0.8 mV. The signals
    // are connected before the device is opened and attached, so that no early reply is missed.
    explicit BoardBench(quint64 seed = Seed, LinkSpeed speed = LinkSpeed::Full)
        : device(clock, seed, speed), protocol(ReadBufferBytes), converter(0, 4096, 0.0f, 3.3f),
          capture(2, 1.0) {
        connect(&protocol, &Protocol::binaryReceived, this, &BoardBench::takeTransfer);
        connect(&protocol, &Protocol::commandReceived, this, &BoardBench::takeReply);
        device.open(QIODevice::ReadWrite);
    }

    // Attaches the board and lets the identification exchange run to its end.
    void connectBoard() {
        protocol.setDevice(&device);
        // Identification needs several exchanges, and each answer is read during a step; 50 ms of
        // board time is enough for them to finish.
        run(50);
    }

    // Steps the clock and reads the board as the viewer's port would, once per step.
    void run(qint64 milliseconds, qint64 stepMicroseconds = 1000) {
        // The number of steps is the time divided by the step: run(50) takes 50 steps of 1 ms,
        // run(2500, 5000) takes 500 of 5 ms. Larger steps make long runs cheaper but blur the time
        // stamps. A step that does not divide the time evenly overshoots the end.
        for (qint64 elapsed = 0; elapsed < milliseconds * 1000; elapsed += stepMicroseconds) {
            // Time moves first and the read follows, so whatever falls due within a step is picked
            // up in that same step.
            clock.advance(stepMicroseconds);
            protocol.processData();
        }
    }

    void command(char code, int functionId, quint32 value) {
        protocol.command(static_cast<unsigned char>(code), functionId, value);
    }

    // The oscilloscope settings the test cares about; the data set learns them as the window's
    // controls would tell it.
    void configureScope(quint32 rateCode, quint32 bufferSize, quint32 mask, int triggerChannel,
                        quint32 positionTenths, double levelVolts, quint32 edges, bool automatic) {
        // The top two bits of a rate code give the unit and the rest the number: 0x03E8 is 1000
        // Hz, 0x400A is 10 kHz and 0x8005 is 5 MHz. The PWM output's frequency uses the same form.
        command('F', 1, rateCode);
        command('B', 1, bufferSize);
        command('C', 1, mask);
        // The trigger channel counts from 0 while the mask gives channel 1 bit 0, so channel 3 is
        // number 2 here and 0x4 in the mask.
        command('R', 1, quint32(triggerChannel));
        // Given in tenths of a percent of the capture: 150 means 15 %, so 1000 samples have 150
        // before the event.
        command('D', 1, positionTenths);
        // The board compares codes, not volts: 1.5 V is about 1862 of 4096. The mask keeps the
        // level to 16 bits.
        command('T', 1, converter.toDevice(float(levelVolts)) & 0xFFFF);
        // Bit 0 stands for rising edges and bit 1 for falling ones, so 3 accepts either.
        command('P', 1, edges);
        command('M', 1, automatic ? 2 : 0);
        // The decoder needs the same mask, trigger channel and position as the board. If the two
        // disagreed, streams would be split or placed wrongly although the board had done its
        // work.
        capture.setChannelMask(mask);
        capture.setTriggerChannel(triggerChannel);
        capture.setTrigger(positionTenths / 1000.0, levelVolts);
    }

    void fixGenerator(double volts) {
        // The voltage is a 16-bit fraction of full scale: 1 V gives 1 / 3.3 x 65536 = 19859. It is
        // sent before the start command, so that a stopped output starts at the wanted level.
        command('V', 5, quint32(volts / FullScale * 65536.0));
        command('S', 5, 1);
    }

    // The bench powers up with both outputs running; some tests need them quiet.
    void switchOutputsOff() {
        command('S', 5, 0);
        command('S', 2, 0);
    }

    // The duty cycle is in tenths of a percent: 250 is 25 %, while 1000 keeps the output high for
    // the whole period and leaves no edges. Starting comes last, after both settings are known.
    void startPwm(quint32 frequencyCode, quint32 dutyTenths) {
        command('F', 2, frequencyCode);
        command('D', 2, dutyTenths);
        command('S', 2, 1);
    }

    // The channel of a transfer is the number of the function that sent it. Results keep the order
    // of arrival, so the last one is the newest.
    QVector<Transfer> transfersFor(int channel) const {
        QVector<Transfer> found;
        for (const Transfer& transfer : transfers) {
            if (transfer.channel == channel)
                found.append(transfer);
        }
        return found;
    }

    QVector<ReplyRecord> repliesFor(int functionId) const {
        QVector<ReplyRecord> found;
        for (const ReplyRecord& reply : replies) {
            if (reply.functionId == functionId)
                found.append(reply);
        }
        return found;
    }

    // Counts decoded streams, not board channels: with mask 0x5, stream 1 is channel 3. It shows
    // the newest capture alone, and the values include the offset the DataSet gives a stream,
    // which tests subtract where volts matter. A missing stream gives an empty vector.
    QVector<double> stream(int index) {
        DataStream* data = capture.getData(index);
        return data ? *data->getDouble() : QVector<double>();
    }

    // Declared before the device because members are constructed in this order and the device is
    // given the clock.
    SteppedBoardClock clock;
    SimulatedBoardDevice device;
    Protocol protocol;
    DataConverter converter;
    DataSet capture;
    QVector<Transfer> transfers;
    QVector<ReplyRecord> replies;
    double captureStack = 0.0;

private:
    void takeTransfer() {
        // The signal does not say which channel has data, so the six channels are asked in turn;
        // those without a transfer give a null pointer.
        for (int channel = 1; channel <= 6; ++channel) {
            BinaryTransfer* transfer = protocol.popTransfer(channel);
            if (!transfer)
                continue;
            // The bytes are copied before the DataSet is handed the transfer, so the raw payload
            // stays available to tests that check its layout.
            transfers.append({channel,
                              QByteArray(reinterpret_cast<const char*>(transfer->getData()),
                                         transfer->getSize()),
                              clock.microseconds()});
            // Oscilloscope captures alone go to the decoder; the other functions' payloads are
            // examined as bytes.
            if (channel == 1)
                captureStack = capture.dataInput(transfer, &converter);
        }
    }

    void takeReply() {
        // Reads the newest reply at the moment it is announced and keeps a copy, since a later one
        // will take its place.
        const CommandRecord* reply = protocol.getLastCommand();
        replies.append({reply->functionId, char(reply->code), reply->value});
    }
};

double mean(const QVector<double>& values) {
    // An empty vector divides zero by zero and gives NaN. Comparisons with NaN are false, so a
    // check that uses it fails instead of passing by accident.
    return std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

double spread(const QVector<double>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return *high - *low;
}

// Tells a fast signal from a slow one of similar height. It needs two values or more, as it
// divides by the number of gaps.
double meanStep(const QVector<double>& values) {
    double sum = 0.0;
    for (int i = 1; i < values.size(); ++i)
        sum += std::abs(values[i] - values[i - 1]);
    return sum / (values.size() - 1);
}

// Which of the bench's wires a decoded stream shows, with the generator fixed at 1 V and the PWM
// output held high: the generator, the PWM output, the mains hum or the slow ramp.
QString wireOf(const QVector<double>& values) {
    // A span below 20 mV means a constant wire, which leaves the generator at 1 V or the PWM
    // output near 3.3 V.
    if (spread(values) < 0.02)
        return std::abs(mean(values) - 1.0) < 0.02 ? "generator" : "pwm";
    // Depends on the 1 kSa/s used by its caller: a 50 Hz hum has 20 samples a period there and
    // moves far between neighbours, while the ramp creeps by less than 20 mV.
    return meanStep(values) < 0.02 ? "ramp" : "mains";
}

// The index of the first sample at or after the level, on the given edge, nearest to a place.
int crossingNear(const QVector<double>& values, double level, bool rising, int place) {
    int best = -1;
    for (int i = 1; i < values.size(); ++i) {
        // The earlier sample must lie strictly on the far side and the later one may sit on the
        // level itself. An event landing exactly on a sample is thus counted once, at that sample.
        const bool crosses = rising ? values[i - 1] < level && level <= values[i]
                                    : values[i - 1] > level && level >= values[i];
        if (crosses && (best < 0 || std::abs(i - place) < std::abs(best - place)))
            best = i;
    }
    // Still -1 if the stream never crosses the level, so callers have to check the sign before
    // they measure a distance.
    return best;
}

// Frequency of a periodic stream from its rising crossings of its middle, with a hysteresis
// that keeps the converter noise on slow edges from counting twice.
double measuredFrequency(const QVector<double>& values, double sampleRate) {
    const double low = *std::min_element(values.begin(), values.end());
    const double high = *std::max_element(values.begin(), values.end());
    const double middle = 0.5 * (low + high);
    // A tenth of the swing: for 0 to 3.3 V the middle is 1.65 V and a crossing counts only after
    // the signal has been below 1.32 V. A low swing of noise around the middle therefore cannot
    // arm it again.
    const double hysteresis = 0.1 * (high - low);
    QVector<int> crossings;
    bool armed = false;
    for (int i = 0; i < values.size(); ++i) {
        if (values[i] < middle - hysteresis) {
            armed = true;
        } else if (armed && values[i] >= middle) {
            crossings.append(i);
            armed = false;
        }
    }
    // One crossing marks no period, so the frequency is reported as 0, which fails the callers'
    // comparisons.
    if (crossings.size() < 2)
        return 0.0;
    // There is one period fewer than crossings. Eleven crossings from sample 5 to sample 105 at 1
    // kSa/s give 1000 x 10 / 100 = 100 Hz. Using the first and last of them averages out the error
    // of one sample.
    return sampleRate * (crossings.size() - 1) / (crossings.last() - crossings.first());
}

// The oscilloscope's two first channels of a capture, in volts.
struct TwoChannels {
    QVector<double> first;
    QVector<double> second;
};

TwoChannels twoChannelsOf(const QByteArray& payload, DataConverter& converter) {
    // Two header bytes come first, then 16-bit samples with the channels taking turns. With two
    // channels a frame is four bytes, so the first channel starts at 0, the second at 2, and both
    // are read in strides of 4. Captures with another number of channels would be mixed up.
    const auto* frames = reinterpret_cast<const unsigned char*>(payload.constData()) + 2;
    const int length = payload.size() - 2;
    TwoChannels channels;
    converter.fromDevice16BitStream(&channels.first, frames, length, 4);
    converter.fromDevice16BitStream(&channels.second, frames + 2, length, 4);
    return channels;
}

// Steps the board in slices until a capture has arrived, for at most the given board time.
bool runUntilCapture(BoardBench& bench, qint64 milliseconds) {
    // Stops within 10 ms of the arrival, so a capture is seen soon without stepping through the
    // full limit. A capture recorded earlier also counts, so this is for a bench that has none
    // yet.
    const qint64 slice = 10;
    for (qint64 elapsed = 0; elapsed < milliseconds; elapsed += slice) {
        if (!bench.transfersFor(1).isEmpty())
            return true;
        bench.run(slice);
    }
    // Looks once more, because the last slice may have brought the capture after the check at the
    // top of the loop.
    return !bench.transfersFor(1).isEmpty();
}

} // namespace

// Lets the type be stored in a QVariant, as a column of test data requires. It stands outside the
// unnamed namespace because it specialises a Qt template.
Q_DECLARE_METATYPE(LinkSpeed)

class TestSimulatedBoard : public QObject {
    Q_OBJECT

private slots:
    // Each test builds its own bench or device, so nothing carries over from one to the next and
    // any of them can be run alone.
    void identifiesItself();
    void powersUpWithItsOutputsRunning();
    void nextConfigurationCycles_data();
    void nextConfigurationCycles();
    void ignoresFunctionsItsConfigurationLacks();
    void printsDeviceText();
    void repliesWithTheRealSampleRate_data();
    void repliesWithTheRealSampleRate();
    void repliesWithTheRealPwmFrequency_data();
    void repliesWithTheRealPwmFrequency();
    void capturesTheEnabledChannels_data();
    void capturesTheEnabledChannels();
    void placesTheTriggerEvent_data();
    void placesTheTriggerEvent();
    void normalModeWaitsForATriggerEvent();
    void aFastSignalLeavesTheTriggerOnTime_data();
    void aFastSignalLeavesTheTriggerOnTime();
    void autoModeSendsWhenAnEventMeetsTheDeadline();
    void aStepOfAnOutputIsATriggerEvent_data();
    void aStepOfAnOutputIsATriggerEvent();
    void singleCaptureStopsAndStopEndsCaptures();
    void generatorDrivesChannelOne_data();
    void generatorDrivesChannelOne();
    void voltmeterSumsItsInputs();
    void voltmeterSecondInputFollowsADiodeCurve();
    void secondInputFollowsTheConfiguration_data();
    void secondInputFollowsTheConfiguration();
    void lowPassShapesTheSine_data();
    void lowPassShapesTheSine();
    void lowPassSettlesAfterAStep();
    void lowPassSmoothsNoise();
    void pwmInputAndCounterMeasureThePwmOutput_data();
    void pwmInputAndCounterMeasureThePwmOutput();
    void captureWaitsForItsSamples();
    void linkCarriesItsSpeed_data();
    void linkCarriesItsSpeed();
    void aHostThatStopsReadingLosesCaptures();
    void noiseFollowsTheSeed();
    void realTimeDeviceSignalsReadyRead();
};

void TestSimulatedBoard::identifiesItself() {
    BoardBench bench;
    double supply = 0.0;
    // Connected before the board is attached, as the supply voltage is reported during
    // identification.
    connect(&bench.protocol, &Protocol::supplyVoltageValue, [&](double volts) { supply = volts; });
    bench.connectBoard();

    const DeviceDescription* description = bench.protocol.getDeviceDescription();
    QCOMPARE(description->targetName, QString("simulated_board"));
    QCOMPARE(supply, 3.3);
    QCOMPARE(description->configurationName, QString());
    QCOMPARE(description->capabilities, AllFunctions);
    // The flags end the exchange; the oscilloscope's input impedance follows them once.
    const QVector<ReplyRecord> scopeReplies = bench.repliesFor(1);
    // Exactly one reply from the oscilloscope: the input impedance, 47000, is sent once and not
    // again with later steps.
    QCOMPARE(scopeReplies.size(), 1);
    QCOMPARE(scopeReplies[0].code, 'R');
    QCOMPARE(scopeReplies[0].value, 47000u);
}

// The generator makes the viewer's initial waveform and the PWM output its initial pulses, so
// that the oscilloscope's initial settings (1 kSa/s, 1024 samples, channel 1, normal mode, 1.5 V
// rising at 15 %) capture a triggered sine at once, and the PWM input and the counter measure
// 100 Hz at 50 %.
void TestSimulatedBoard::powersUpWithItsOutputsRunning() {
    BoardBench bench;
    bench.connectBoard();
    bench.configureScope(1000, 1024, 0x1, 0, 150, 1.5, 1, false);
    // Starts the three measuring functions but neither the generator nor the PWM output. Signals
    // seen below must therefore come from the state at power-up.
    bench.command('S', 1, 1);
    bench.command('S', 4, 1);
    bench.command('S', 6, 1);
    // A capture of 1024 samples at 1 kSa/s lasts 1.024 s and the counter needs a second, so 2.5 s
    // leave room for two captures and at least one count.
    bench.run(2500, 5000);

    QVERIFY(bench.transfersFor(1).size() >= 2);
    const QVector<double> values = bench.stream(0);
    QCOMPARE(values.size(), 1024);
    // Ten samples a period of the sine: the highest and lowest miss its peaks by up to 18°.
    QVERIFY(*std::min_element(values.begin(), values.end()) < 0.1);
    QVERIFY(*std::max_element(values.begin(), values.end()) > 3.2);
    QVERIFY(std::abs(measuredFrequency(values, 1000.0) - 100.0) < 1.0);
    // 15 % of 1024 samples is 153.6, cut to 153. The crossing may be off by one sample, since the
    // event falls between two of them.
    const int place = 1024 * 150 / 1000;
    QVERIFY(std::abs(crossingNear(values, 1.5, true, place) - place) <= 1);

    const QVector<Transfer> pwmReadings = bench.transfersFor(4);
    QVERIFY(!pwmReadings.isEmpty());
    // The second word is the period and the third the pulse width, in clock ticks: 100 Hz gives
    // 720000 ticks and half of that, 360000, is high.
    QCOMPARE(word(pwmReadings.last().payload, 4), BaseClock / 100);
    QCOMPARE(word(pwmReadings.last().payload, 8), BaseClock / 200);
    const QVector<Transfer> counts = bench.transfersFor(6);
    QVERIFY(!counts.isEmpty());
    QCOMPARE(word(counts.last().payload, 0), 100u);
}

void TestSimulatedBoard::nextConfigurationCycles_data() {
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("capabilities");
    QTest::addColumn<int>("impedanceReplies");

    // The bits of the capabilities show the split: 0x2A is functions 1, 3 and 5, and 0x54 is
    // functions 2, 4 and 6. Without function 1 there is no oscilloscope to report an impedance,
    // hence the 0. A third press returns to the first configuration.
    QTest::newRow("analog") << 1 << "analog_only" << 0x2A << 1;
    QTest::newRow("timers") << 2 << "timers_only" << 0x54 << 0;
    QTest::newRow("back to the default") << 3 << "" << AllFunctions << 1;
}

void TestSimulatedBoard::nextConfigurationCycles() {
    QFETCH(int, presses);
    QFETCH(QString, name);
    QFETCH(int, capabilities);
    QFETCH(int, impedanceReplies);

    BoardBench bench;
    bench.connectBoard();
    for (int i = 0; i < presses; ++i) {
        // Cleared before each press, so the count at the end covers the last change alone.
        bench.replies.clear();
        bench.protocol.nextDeviceConfiguration();
        bench.run(50);
    }
    const DeviceDescription* description = bench.protocol.getDeviceDescription();
    QCOMPARE(description->targetName, QString("simulated_board"));
    QCOMPARE(description->configurationName, name);
    QCOMPARE(description->capabilities, capabilities);
    QCOMPARE(bench.repliesFor(1).size(), impedanceReplies);
}

void TestSimulatedBoard::ignoresFunctionsItsConfigurationLacks() {
    BoardBench bench;
    bench.connectBoard();
    // Two presses lead to "timers_only", which has neither the oscilloscope nor the voltmeter.
    for (int press = 0; press < 2; ++press) {
        bench.protocol.nextDeviceConfiguration();
        bench.run(50);
    }
    QCOMPARE(bench.protocol.getDeviceDescription()->configurationName, QString("timers_only"));

    bench.replies.clear();
    // Settings and start commands for the two absent functions must bring neither replies nor
    // data, although the same commands work in the default configuration.
    bench.command('F', 1, 1000);
    bench.command('M', 1, 2);
    bench.command('S', 1, 1);
    bench.command('S', 3, 1);
    // The PWM output and input are present, so their answers prove that the board was alive and
    // listening while it ignored the rest.
    bench.startPwm(100, 500);
    bench.command('S', 4, 1);
    bench.run(3000);

    QVERIFY(bench.transfersFor(1).isEmpty());
    QVERIFY(bench.transfersFor(3).isEmpty());
    QVERIFY(bench.repliesFor(1).isEmpty());
    // Setting the PWM frequency brings two replies, the clock and the divisor; the duty cycle and
    // the start add none.
    QCOMPARE(bench.repliesFor(2).size(), 2);
    QVERIFY(!bench.transfersFor(4).isEmpty());
}

void TestSimulatedBoard::printsDeviceText() {
    // Created before the bench, because the board prints its first line while it is being set up.
    // The inner block destroys the bench before the output is collected.
    StdoutCapture output;
    {
        BoardBench bench;
        bench.connectBoard();
        // Function 0 is the board itself rather than an instrument. The simulated one answers this
        // request with a line of text.
        bench.command('B', 0, 0);
        bench.run(10);
    }
    // Qt Test logs to standard output too; the board's lines are those it starts.
    QList<QByteArray> lines;
    for (const QByteArray& line : output.restore().split('\n')) {
        if (line.startsWith("simulated_board"))
            lines.append(line);
    }
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QByteArray("simulated_board ready: every input is simulated"));
    QVERIFY(lines[1].contains("no bootloader"));
}

void TestSimulatedBoard::repliesWithTheRealSampleRate_data() {
    QTest::addColumn<quint32>("rateCode");
    QTest::addColumn<quint32>("divisor");

    QTest::newRow("1 kHz") << quint32(0x03E8) << 72000u;
    QTest::newRow("12 kHz") << quint32(0x400C) << 6000u;
    // 72000000 / 7000 is 10285.7, so the nearest whole divisor 10286 is used and the true rate is
    // slightly below 7 kHz.
    QTest::newRow("7 kHz, not a divisor of the clock") << quint32(7000) << 10286u;
    // The request would need a divisor of 2.88. The divisor is held at 14, which makes 72000000 /
    // 14, about 5.14 MSa/s, the fastest rate.
    QTest::newRow("25 MHz, above the converters") << quint32(0x8019) << 14u;
    QTest::newRow("3 Hz") << quint32(3) << 24000000u;
    // A rate of 0 has no divisor. It is treated like 1 Hz, which avoids the division by zero.
    QTest::newRow("0 Hz, the slowest rate") << quint32(0) << 72000000u;
}

void TestSimulatedBoard::repliesWithTheRealSampleRate() {
    QFETCH(quint32, rateCode);
    QFETCH(quint32, divisor);

    BoardBench bench;
    bench.connectBoard();
    // Removes the impedance reply from the identification, so the two replies counted below belong
    // to the rate command.
    bench.replies.clear();
    bench.command('F', 1, rateCode);
    bench.run(1);

    const QVector<ReplyRecord> replies = bench.repliesFor(1);
    QCOMPARE(replies.size(), 2);
    // The clock comes first and the divisor second; dividing one by the other gives the viewer the
    // rate the board really uses.
    QCOMPARE(replies[0].code, 'F');
    QCOMPARE(replies[0].value, BaseClock);
    QCOMPARE(replies[1].code, 'D');
    QCOMPARE(replies[1].value, divisor);
}

void TestSimulatedBoard::repliesWithTheRealPwmFrequency_data() {
    QTest::addColumn<quint32>("frequencyCode");
    QTest::addColumn<quint32>("divisor");

    QTest::newRow("100 Hz") << quint32(100) << 720000u;
    QTest::newRow("20 kHz") << quint32(0x4014) << 3600u;
    QTest::newRow("7 kHz") << quint32(7000) << 10286u;
    // 72 / 10 is 7.2, so the divisor is 7 and the output runs a little faster than asked. The next
    // row would need 0.72 and is held at 2, the smallest divisor seen here.
    QTest::newRow("10 MHz") << quint32(0x800A) << 7u;
    QTest::newRow("100 MHz, above the timer") << quint32(0x8064) << 2u;
}

void TestSimulatedBoard::repliesWithTheRealPwmFrequency() {
    QFETCH(quint32, frequencyCode);
    QFETCH(quint32, divisor);

    BoardBench bench;
    bench.connectBoard();
    bench.command('F', 2, frequencyCode);
    bench.run(1);

    const QVector<ReplyRecord> replies = bench.repliesFor(2);
    QCOMPARE(replies.size(), 2);
    QCOMPARE(replies[0].code, 'F');
    QCOMPARE(replies[0].value, BaseClock);
    QCOMPARE(replies[1].code, 'D');
    QCOMPARE(replies[1].value, divisor);
}

void TestSimulatedBoard::capturesTheEnabledChannels_data() {
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<quint32>("bufferSize");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QStringList>("wires");

    QTest::newRow("channel 1") << 0x1u << 1024u << 1024 << QStringList{"generator"};
    QTest::newRow("channel 2") << 0x2u << 1024u << 1024 << QStringList{"pwm"};
    QTest::newRow("channels 1 and 3") << 0x5u << 1024u << 1024 << QStringList{"generator", "mains"};
    // The capture memory holds 16384 samples for the enabled channels together. Two channels
    // asking for 16384 get 8192 each and four get 4096; four with 2000 need 8000 and get what they
    // asked for.
    QTest::newRow("channels 2 and 4, memory shared")
        << 0xAu << 16384u << 8192 << QStringList{"pwm", "ramp"};
    QTest::newRow("all four") << 0xFu << 2000u << 2000
                              << QStringList{"generator", "pwm", "mains", "ramp"};
    QTest::newRow("all four, memory shared")
        << 0xFu << 16384u << 4096 << QStringList{"generator", "pwm", "mains", "ramp"};
}

void TestSimulatedBoard::capturesTheEnabledChannels() {
    QFETCH(quint32, mask);
    QFETCH(quint32, bufferSize);
    QFETCH(int, samples);
    QFETCH(QStringList, wires);

    BoardBench bench;
    bench.connectBoard();
    // The generator at a steady 1 V and the PWM output held high are levels wireOf() can tell
    // apart, so a swapped channel shows up by name.
    bench.fixGenerator(1.0);
    bench.startPwm(1000, 1000);
    // Auto mode is needed because steady levels never cross the trigger level, and normal mode
    // would wait for ever.
    bench.configureScope(1000, bufferSize, mask, 0, 500, 1.5, 1, true);
    bench.command('S', 1, 1);
    // The longest row samples 8192 values at 1 kSa/s, about 8.2 s, so 20 s of board time give it
    // enough to finish.
    bench.run(20000, 10000);

    const QVector<Transfer> captures = bench.transfersFor(1);
    QVERIFY(!captures.isEmpty());
    const QByteArray payload = captures.last().payload;
    QCOMPARE(int(payload[0]), 1);
    // The upper four bits of the second byte hold the number of channels: two channels give 0x28.
    QCOMPARE(quint8(payload[1]), quint8(wires.size() << 4 | 2 << 2));
    // Two header bytes and two bytes per sample and channel: two channels of 8192 samples make
    // 32770.
    QCOMPARE(payload.size(), 2 + wires.size() * samples * 2);

    QCOMPARE(bench.capture.length(), wires.size());
    QCOMPARE(bench.capture.getXAxis()->size(), samples);
    QStringList seen;
    for (int i = 0; i < wires.size(); ++i) {
        QVector<double> values = bench.stream(i);
        // The DataSet shifts streams apart by an offset; taking it off again gives the volts that
        // wireOf() expects.
        for (double& value : values)
            value -= bench.capture.getData(i)->getOffset();
        seen.append(wireOf(values));
    }
    QCOMPARE(seen, wires);
}

void TestSimulatedBoard::placesTheTriggerEvent_data() {
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<int>("triggerChannel");
    QTest::addColumn<int>("triggerStream");
    QTest::addColumn<quint32>("positionTenths");
    QTest::addColumn<double>("level");
    QTest::addColumn<quint32>("edges");

    QTest::newRow("generator, rising, 15 %") << 0x1u << 0 << 0 << 150u << 1.5 << 1u;
    QTest::newRow("generator, falling, 50 %") << 0x1u << 0 << 0 << 500u << 2.0 << 2u;
    QTest::newRow("generator, either edge, 90 %") << 0x1u << 0 << 0 << 900u << 0.8 << 3u;
    // 0.1 % of 1000 samples is sample 1, the earliest place that still has a sample before it to
    // show the edge.
    QTest::newRow("generator, rising, 0.1 %") << 0x1u << 0 << 0 << 1u << 1.0 << 1u;
    QTest::newRow("pwm, rising, 30 %") << 0x3u << 1 << 1 << 300u << 1.65 << 1u;
    QTest::newRow("pwm, falling, 70 %") << 0x3u << 1 << 1 << 700u << 1.65 << 2u;
    // The channel number and the stream number differ here: mask 0x5 has channels 1 and 3 on, so
    // the third channel is the second stream.
    QTest::newRow("mains, rising, 25 %") << 0x5u << 2 << 1 << 250u << 2.2 << 1u;
    QTest::newRow("ramp, rising, 40 %") << 0xFu << 3 << 3 << 400u << 1.0 << 1u;
    // Channel 2 is not in mask 0x5, so the board triggers on the first enabled channel and the
    // event is looked for in stream 0.
    QTest::newRow("switched-off channel: the first one") << 0x5u << 1 << 0 << 500u << 1.2 << 1u;
}

void TestSimulatedBoard::placesTheTriggerEvent() {
    QFETCH(quint32, mask);
    QFETCH(int, triggerChannel);
    QFETCH(int, triggerStream);
    QFETCH(quint32, positionTenths);
    QFETCH(double, level);
    QFETCH(quint32, edges);

    BoardBench bench;
    bench.connectBoard();
    bench.command('R', 5, 214748); // 50 Hz
    bench.command('S', 5, 1);
    bench.startPwm(100, 250);
    // 10 kSa/s shows the 50 Hz signals; the ramp needs a slower rate to cross in one capture.
    const quint32 rateCode = triggerChannel == 3 ? 1000 : 0x400A;
    // Normal mode sends nothing without a real event, so each capture received must have one at
    // its trigger position.
    bench.configureScope(rateCode, 1000, mask, triggerChannel, positionTenths, level, edges, false);
    bench.command('S', 1, 1);
    bench.run(6000, 2000);

    const QVector<Transfer> captures = bench.transfersFor(1);
    QVERIFY(captures.size() >= 2);
    QVector<double> values = bench.stream(triggerStream);
    for (double& value : values)
        value -= bench.capture.getData(triggerStream)->getOffset();
    // The expected place is worked out from the samples received, not the size asked for: 1000
    // samples at 250 tenths give 250.
    const int place = int(values.size() * positionTenths / 1000);
    const int risingAt = crossingNear(values, level, true, place);
    const int fallingAt = crossingNear(values, level, false, place);
    // The sign check matters for small places: with the place at 0, a missing crossing reported as
    // -1 would otherwise count as one sample away.
    const bool risingNear = (edges & 1) && risingAt >= 0 && std::abs(risingAt - place) <= 1;
    const bool fallingNear = (edges & 2) && fallingAt >= 0 && std::abs(fallingAt - place) <= 1;
    QVERIFY2(risingNear || fallingNear, qPrintable(QString("place %1, rising at %2, falling at %3")
                                                       .arg(place)
                                                       .arg(risingAt)
                                                       .arg(fallingAt)));
    // The viewer finds the same event between the two samples around the position.
    QVERIFY(bench.capture.getTriggerOffset(triggerStream) > 0.0);
}

void TestSimulatedBoard::normalModeWaitsForATriggerEvent() {
    BoardBench bench;
    bench.connectBoard();
    bench.fixGenerator(1.0);
    // The generator is fixed at 1 V and the level is 2 V, so in normal mode there is nothing to
    // trigger on for the whole 3 s.
    bench.configureScope(0x400A, 1000, 0x1, 0, 500, 2.0, 1, false);
    bench.command('S', 1, 1);
    bench.run(3000, 5000);
    QVERIFY(bench.transfersFor(1).isEmpty());

    // In auto mode the board stops waiting and sends what it sees.
    bench.command('M', 1, 2);
    bench.run(1000, 5000);
    QVERIFY(bench.transfersFor(1).size() >= 2);
    QVERIFY(std::abs(mean(bench.stream(0)) - 1.0) < 0.01);

    // A signal that crosses the level makes normal mode send again.
    bench.command('M', 1, 0);
    bench.command('R', 5, 214748); // 50 Hz
    bench.command('G', 5, 0);
    // Ten milliseconds let a capture already finished in auto mode arrive and be cleared, so the
    // count below belongs to normal mode.
    bench.run(10, 1000);
    bench.transfers.clear();
    bench.run(1000, 1000);
    // A capture of 1000 samples at 10 kSa/s lasts 100 ms, so a second has room for more than the
    // five required.
    QVERIFY(bench.transfersFor(1).size() >= 5);
}

// A signal far faster than the sampling crosses the level many times between two samples,
// which show no edge of it. Once the signal slows down, the next capture triggers at its first
// edge, however long the fast signal ran.
void TestSimulatedBoard::aFastSignalLeavesTheTriggerOnTime_data() {
    QTest::addColumn<quint32>("fastIncrement");

    // The frequency is the increment times a million divided by 2 to the 32nd: 2147483648 gives
    // exactly 500 kHz. The largest increment comes out just short of 1 MHz.
    QTest::newRow("highest frequency") << 0xFFFFFFFFu;
    QTest::newRow("900 kHz") << 3865470566u;
    QTest::newRow("500 kHz") << 2147483648u;
    QTest::newRow("100 kHz") << 429496730u;
}

void TestSimulatedBoard::aFastSignalLeavesTheTriggerOnTime() {
    QFETCH(quint32, fastIncrement);
    constexpr quint32 HundredHertz = 429497;
    // At 10 kSa/s half of the 1000 samples lie after the trigger, 50 ms; the slow signal rises
    // within its 10 ms period.
    constexpr qint64 LatestCaptureMicroseconds = 70000;

    BoardBench bench;
    bench.connectBoard();
    bench.command('R', 5, fastIncrement);
    bench.command('S', 5, 1);
    bench.configureScope(0x400A, 1000, 0x1, 0, 500, 1.5, 1, false);
    bench.command('S', 1, 1);
    // The fast signal runs for 2.5 s. If the board worked through its crossings one after another,
    // it would still be busy with old ones when the signal slows down.
    bench.run(2500);

    // Captures of the fast signal are dropped and the time is noted after the change, so the first
    // one left shows how long the slow signal took to trigger.
    bench.transfers.clear();
    bench.command('R', 5, HundredHertz);
    const qint64 changed = bench.clock.microseconds();
    bench.run(200);
    const QVector<Transfer> captures = bench.transfersFor(1);
    QVERIFY(!captures.isEmpty());
    // Up to 10 ms until the slow signal rises and 50 ms of samples after it make 60 ms; the limit
    // leaves 10 ms for the link and the steps.
    QVERIFY2(captures.first().microseconds - changed <= LatestCaptureMicroseconds,
             qPrintable(QString("first capture %1 us after the change")
                            .arg(captures.first().microseconds - changed)));
}

void TestSimulatedBoard::autoModeSendsWhenAnEventMeetsTheDeadline() {
    BoardBench bench;
    bench.connectBoard();
    // A 5 Hz square wave rises every 200 ms. Armed at 250.3 ms, with 500 samples before the
    // trigger at 10 kSa/s and the auto trigger's 100 ms, the board gives up at 400.3 ms, just
    // after the rising edge at 400 ms.
    bench.command('P', 5, 2);
    // 5 Hz x 4294.967296 is 21474.8, rounded to 21475.
    bench.command('R', 5, 21475);
    bench.command('S', 5, 1);
    bench.configureScope(0x400A, 1000, 0x1, 0, 500, 1.65, 1, true);
    // Jumps straight to 250.3 ms of board time, without reading on the way. The identification has
    // used up about 50 ms, so the difference is positive. The exact start matters: it puts the
    // deadline 0.3 ms behind the edge at 400 ms.
    bench.clock.advance(250300 - bench.clock.microseconds());
    bench.command('S', 1, 1);
    bench.run(1000);
    // A board confused by the event and the deadline falling together would stop sending, so
    // several captures must follow within the second.
    QVERIFY(bench.transfersFor(1).size() >= 3);
}

void TestSimulatedBoard::aStepOfAnOutputIsATriggerEvent_data() {
    QTest::addColumn<int>("triggerChannel");
    QTest::addColumn<quint32>("edges");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");

    QTest::newRow("generator steps up") << 0 << 1u << 0.5 << 1.5;
    QTest::newRow("generator steps down") << 0 << 2u << 2.5 << 0.3;
    QTest::newRow("generator starts") << 0 << 1u << 0.0 << 2.0;
    QTest::newRow("pwm output starts high") << 1 << 1u << 0.0 << 3.3;
}

void TestSimulatedBoard::aStepOfAnOutputIsATriggerEvent() {
    QFETCH(int, triggerChannel);
    QFETCH(quint32, edges);
    QFETCH(double, before);
    QFETCH(double, after);

    BoardBench bench;
    bench.connectBoard();
    // With both outputs quiet, a "before" of 0 V needs no command, which is why setOutput() does
    // nothing for 0.
    bench.switchOutputsOff();
    const auto setOutput = [&](double volts) {
        if (triggerChannel == 0 && volts > 0.0)
            bench.fixGenerator(volts);
        else if (triggerChannel == 1 && volts > 0.0)
            bench.startPwm(100, 1000);
    };
    setOutput(before);
    // Channels 1 and 2 are both on, so the channel number is also the stream number below. Normal
    // mode leaves the step as the sole possible event.
    bench.configureScope(0x400A, 1000, 0x3, triggerChannel, 300, 1.0, edges, false);
    bench.command('S', 1, 1);
    bench.run(500, 1000);
    // A constant level is no event. This also gives the board time to fill the samples before the
    // trigger.
    QVERIFY(bench.transfersFor(1).isEmpty());

    setOutput(after);
    bench.run(500, 1000);
    // One step is one event: the level stays constant afterwards, so a second capture would mean
    // that the same step was used twice.
    QCOMPARE(bench.transfersFor(1).size(), 1);
    QVector<double> values = bench.stream(triggerChannel);
    for (double& value : values)
        value -= bench.capture.getData(triggerChannel)->getOffset();
    // The capture shows the step at the trigger position: 300 of 1000 samples.
    const double tolerance = 0.01;
    QVERIFY(std::abs(values[0] - before) < tolerance);
    // Sample 298 is still before the step and 300 after it. Sample 299 is left out, since the step
    // falls next to it and it may show either level.
    QVERIFY(std::abs(values[298] - before) < tolerance);
    // The largest code is 4095 of 4096, or about 3.2992 V, so an output at 3.3 V is compared with
    // 3.299.
    QVERIFY(std::abs(values[300] - qMin(after, 3.299)) < tolerance);
    QVERIFY(std::abs(values.last() - qMin(after, 3.299)) < tolerance);
}

void TestSimulatedBoard::singleCaptureStopsAndStopEndsCaptures() {
    BoardBench bench;
    bench.connectBoard();
    bench.configureScope(0x400A, 500, 0x4, 2, 500, 1.65, 1, false);
    // Start with 2 asks for a single capture, 1 for captures without end and 0 stops. The mains
    // hum on channel 3 crosses the level all the time, so further captures would come if the board
    // did not stop by itself.
    bench.command('S', 1, 2);
    bench.run(2000, 5000);
    QCOMPARE(bench.transfersFor(1).size(), 1);

    bench.command('S', 1, 1);
    bench.run(1000, 5000);
    const int running = bench.transfersFor(1).size();
    QVERIFY(running >= 5);
    bench.command('S', 1, 0);
    bench.run(1000, 5000);
    // The count must not move at all: a capture that was being sampled at the stop is not sent.
    QCOMPARE(bench.transfersFor(1).size(), running);
}

void TestSimulatedBoard::generatorDrivesChannelOne_data() {
    QTest::addColumn<quint32>("shape");
    QTest::addColumn<quint32>("phaseIncrement");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<quint32>("amplitude");
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");

    QTest::newRow("sine 100 Hz, full scale")
        << 0u << 429497u << 100.0 << 65535u << 0u << 0.0 << 3.3;
    // 32767 is half of full scale, 1.65 V, and 16383 a quarter, 0.825 V. The signal therefore runs
    // from 0.825 to 2.475 V.
    QTest::newRow("triangle 250 Hz, half amplitude, quarter offset")
        << 1u << 1073742u << 250.0 << 32767u << 16383u << 0.825 << 2.475;
    QTest::newRow("square 1 kHz") << 2u << 4294967u << 1000.0 << 65535u << 0u << 0.0 << 3.3;
    // 21845 is a third of 65535, so the saw starts at 1.1 V and is 1.1 V high, ending at 2.2 V.
    QTest::newRow("saw 50 Hz, a third") << 4u << 214748u << 50.0 << 21845u << 21845u << 1.1 << 2.2;
}

void TestSimulatedBoard::generatorDrivesChannelOne() {
    QFETCH(quint32, shape);
    QFETCH(quint32, phaseIncrement);
    QFETCH(double, frequency);
    QFETCH(quint32, amplitude);
    QFETCH(quint32, offset);
    QFETCH(double, low);
    QFETCH(double, high);

    BoardBench bench;
    bench.connectBoard();
    bench.command('P', 5, shape);
    bench.command('R', 5, phaseIncrement);
    bench.command('A', 5, amplitude);
    bench.command('O', 5, offset);
    bench.command('S', 5, 1);
    const double sampleRate = 100000.0;
    // 0x4064 is 100 kSa/s, the same as sampleRate above; the two have to be changed together. The
    // level halfway between low and high is crossed by each of the shapes.
    bench.configureScope(0x4064, 4000, 0x1, 0, 500, 0.5 * (low + high), 1, true);
    bench.command('S', 1, 1);
    bench.run(200, 1000);

    QVERIFY(!bench.transfersFor(1).isEmpty());
    const QVector<double> values = bench.stream(0);
    const double tolerance = 0.01;
    QVERIFY(std::abs(*std::min_element(values.begin(), values.end()) - low) < tolerance);
    // The converter's largest code is one step below full scale.
    QVERIFY(std::abs(*std::max_element(values.begin(), values.end()) - high) < tolerance);
    // Compared as a ratio, so the allowed error is 1 % at 50 Hz as well as at 1 kHz.
    QVERIFY(std::abs(measuredFrequency(values, sampleRate) / frequency - 1.0) < 0.01);

    // Stopping the generator leaves its output at 0 V.
    bench.command('S', 5, 0);
    bench.run(500, 1000);
    const QVector<double> stopped = bench.stream(0);
    QVERIFY(*std::max_element(stopped.begin(), stopped.end()) < tolerance);
}

void TestSimulatedBoard::voltmeterSumsItsInputs() {
    BoardBench bench;
    bench.connectBoard();
    bench.fixGenerator(2.0);
    bench.command('A', 3, 10);
    bench.command('S', 3, 1);
    // Ten readings of 100 ms take a second, and the extra 5 ms let the last one cross the link.
    bench.run(1005);

    const QVector<Transfer> readings = bench.transfersFor(3);
    // One reading every 10 samples of 10 ms.
    QCOMPARE(readings.size(), 10);
    for (const Transfer& reading : readings) {
        // A reading has a 16-bit sample count and then four 32-bit words, three of them for the
        // inputs: 18 bytes.
        QCOMPARE(reading.payload.size(), 2 + 4 * (VoltmeterInputs + 1));
        QCOMPARE(int(quint8(reading.payload[0]) | quint8(reading.payload[1]) << 8), 10);
        const double generatorCodes = 2.0 / FullScale * 4096;
        // The word is a sum, not a mean: 2 V is 2482.4 codes, so ten samples add up to about
        // 24824. The 40 allowed are 4 codes per sample.
        QVERIFY(std::abs(qint32(word(reading.payload, 2)) - 10 * generatorCodes) <= 40);
        const double referenceCodes = 1.212 / FullScale * 4096;
        // The third input carries a steady 1.212 V, about 1504 codes, whatever the generator does.
        QVERIFY(std::abs(qint32(word(reading.payload, 10)) - 10 * referenceCodes) <= 40);
        QCOMPARE(word(reading.payload, 14), 33000u);
    }
    QCOMPARE(readings[1].microseconds - readings[0].microseconds, qint64(100000));

    bench.command('S', 3, 0);
    bench.run(500);
    QCOMPARE(bench.transfersFor(3).size(), readings.size());
}

void TestSimulatedBoard::voltmeterSecondInputFollowsADiodeCurve() {
    BoardBench bench;
    bench.connectBoard();
    bench.command('A', 3, 16);
    bench.command('S', 3, 1);
    QVector<double> input;
    QVector<double> output;
    // Walks the input from 0 to 3.2 V in steps of 0.2 V, so that index 16 is the highest voltage.
    for (int step = 0; step <= 16; ++step) {
        bench.fixGenerator(0.2 * step);
        bench.transfers.clear();
        // A reading of 16 samples takes 160 ms. Each run is 5 ms longer, so at least one reading
        // arrives after the records were cleared.
        bench.run(165);
        const QByteArray payload = bench.transfersFor(3).last().payload;
        // Undoes the sum and the scale: divided by 16 samples and 4096 codes, then multiplied by
        // 3.3 V.
        input.append(qint32(word(payload, 2)) / 16.0 / 4096 * FullScale);
        output.append(qint32(word(payload, 6)) / 16.0 / 4096 * FullScale);
    }
    // Below the diode's knee nothing flows; above it the output follows the input a diode
    // drop lower.
    QVERIFY(output[1] < 0.01);
    const double drop = input.last() - output.last();
    QVERIFY2(drop > 0.5 && drop < 0.8, qPrintable(QString::number(drop)));
    for (int i = 1; i < output.size(); ++i)
        QVERIFY(output[i] >= output[i - 1] - 0.005);
    // Not a straight line: the slope grows through the knee.
    QVERIFY(output[4] - output[3] < output[16] - output[15]);
}

void TestSimulatedBoard::pwmInputAndCounterMeasureThePwmOutput_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<quint32>("frequencyCode");
    QTest::addColumn<quint32>("dutyTenths");
    QTest::addColumn<quint32>("period");
    QTest::addColumn<quint32>("width");
    QTest::addColumn<quint32>("hertz");

    QTest::newRow("1 kHz, 25 %") << true << 1000u << 250u << 72000u << 18000u << 1000u;
    QTest::newRow("100 kHz, 50 %") << true << quint32(0x4064) << 500u << 720u << 360u << 100000u;
    // The width follows from the real period: 33.3 % of 10286 ticks is 3425.2, so 3425. The
    // counter sees 72000000 / 10286 = 6999.8 Hz and reports 7000.
    QTest::newRow("7 kHz, real rate") << true << 7000u << 333u << 10286u << 3425u << 7000u;
    // 0x47D0 is 2000 kHz. Its period is 36 ticks, and 10 % of that, 3.6, is rounded to 4, so short
    // periods give coarse duty cycles.
    QTest::newRow("2 MHz, 10 %") << true << quint32(0x47D0) << 100u << 36u << 4u << 2000000u;
    // An output that is stopped, held low or held high has no edges, so there is no period to
    // measure and all three values are 0.
    QTest::newRow("stopped") << false << 1000u << 500u << 0u << 0u << 0u;
    QTest::newRow("held low") << true << 1000u << 0u << 0u << 0u << 0u;
    QTest::newRow("held high") << true << 1000u << 1000u << 0u << 0u << 0u;
}

void TestSimulatedBoard::pwmInputAndCounterMeasureThePwmOutput() {
    QFETCH(bool, running);
    QFETCH(quint32, frequencyCode);
    QFETCH(quint32, dutyTenths);
    QFETCH(quint32, period);
    QFETCH(quint32, width);
    QFETCH(quint32, hertz);

    BoardBench bench;
    bench.connectBoard();
    bench.startPwm(frequencyCode, dutyTenths);
    if (!running)
        bench.command('S', 2, 0);
    bench.command('S', 4, 1);
    bench.command('S', 6, 1);
    // 2.05 s hold twenty PWM readings, one per 100 ms, and two counts of a second each, with 50 ms
    // left for the last to arrive.
    bench.run(2050);

    const QVector<Transfer> pwmReadings = bench.transfersFor(4);
    QCOMPARE(pwmReadings.size(), 20);
    QCOMPARE(pwmReadings[1].microseconds - pwmReadings[0].microseconds, qint64(100000));
    QCOMPARE(pwmReadings.last().payload.size(), 12);
    // The clock is sent with each reading, and the receiver can divide the ticks by it without
    // knowing the board: 72000 ticks of 72000000 are 1 ms.
    QCOMPARE(word(pwmReadings.last().payload, 0), BaseClock);
    QCOMPARE(word(pwmReadings.last().payload, 4), period);
    QCOMPARE(word(pwmReadings.last().payload, 8), width);

    const QVector<Transfer> counts = bench.transfersFor(6);
    QCOMPARE(counts.size(), 2);
    QCOMPARE(counts.last().payload.size(), 4);
    QCOMPARE(word(counts.last().payload, 0), hertz);
}

void TestSimulatedBoard::captureWaitsForItsSamples() {
    BoardBench bench;
    bench.connectBoard();
    bench.command('R', 5, 429497); // 100 Hz sine
    bench.command('S', 5, 1);
    // 1000 samples at 1 kSa/s take a second; the trigger comes within the first 10 ms.
    bench.configureScope(1000, 1000, 0x1, 0, 0, 1.65, 1, false);
    // Taken just before the start command, so the time stamp of the capture can be measured
    // against it.
    const qint64 start = bench.clock.microseconds();
    bench.command('S', 1, 1);
    bench.run(990);
    // With the trigger position at 0 the 1000 samples all follow the event, so nothing can be
    // complete after 990 ms. A board that made up samples ahead of time would fail here.
    QVERIFY(bench.transfersFor(1).isEmpty());
    bench.run(30);
    const QVector<Transfer> captures = bench.transfersFor(1);
    QCOMPARE(captures.size(), 1);
    QVERIFY(captures[0].microseconds - start >= 1000000);
}

void TestSimulatedBoard::linkCarriesItsSpeed_data() {
    QTest::addColumn<LinkSpeed>("speed");
    QTest::addColumn<qint64>("largestStep");
    QTest::addColumn<int>("fewestCaptures");
    QTest::addColumn<int>("mostCaptures");

    // A capture of 32 kB takes 0.8 ms to sample; the board samples the next one once the last
    // has crossed the link: every 33.6 ms at full speed, every 1.6 ms at high speed, and as fast
    // as it samples on an unpaced link, which hands a whole capture over at once.
    QTest::newRow("full speed") << LinkSpeed::Full << qint64(1000) << 55 << 61;
    // One capture is 32774 bytes on the link. At 40000 bytes a millisecond that takes 0.8 ms, and
    // 0.8 ms of sampling brings it to 1.6 ms: 1250 captures in 2 s.
    QTest::newRow("high speed") << LinkSpeed::High << qint64(40000) << 1200 << 1260;
    QTest::newRow("unpaced") << LinkSpeed::Unpaced << qint64(2 * 32776) << 2450 << 2510;
}

void TestSimulatedBoard::linkCarriesItsSpeed() {
    QFETCH(LinkSpeed, speed);
    QFETCH(qint64, largestStep);
    QFETCH(int, fewestCaptures);
    QFETCH(int, mostCaptures);
    BoardBench bench(Seed, speed);
    bench.connectBoard();
    // About 5 MSa/s on four channels: 32 kB captures, each complete in under a millisecond and
    // triggered at once by a fast sine.
    bench.command('R', 5, 429496730); // 100 kHz
    bench.command('S', 5, 1);
    // 16384 samples asked for on four channels become 4096 each, since the memory is shared; at
    // 5.14 MSa/s they take 0.8 ms.
    bench.configureScope(0x8005, 16384, 0xF, 0, 500, 1.65, 1, true);
    bench.command('S', 1, 1);
    qint64 largest = 0;
    qint64 received = 0;
    // Steps by hand instead of calling run(), because the bytes waiting have to be counted after
    // the clock has moved and before the protocol reads them.
    for (int step = 0; step < 2000; ++step) {
        bench.clock.advance(1000);
        const qint64 available = bench.device.bytesAvailable();
        largest = qMax(largest, available);
        received += available;
        bench.protocol.processData();
    }
    // The most that was ready after one millisecond bounds the speed of the link: at full speed no
    // step may deliver more than 1000 bytes.
    QVERIFY2(largest <= largestStep, qPrintable(QString::number(largest)));
    const int captures = bench.transfersFor(1).size();
    QVERIFY2(captures >= fewestCaptures && captures <= mostCaptures,
             qPrintable(QString::number(captures)));
    // Every byte that crossed belongs to the captures received, the one under way or the few
    // replies to the settings.
    constexpr qint64 CaptureFrameBytes = 4 + 2 + 16384 * 2;
    // Four bytes of framing, two of header and 32768 of samples make a capture of 32774 bytes on
    // the link.
    const qint64 captureBytes = captures * CaptureFrameBytes;
    // The upper limit allows one capture that is still partly on its way and 100 bytes for
    // replies.
    QVERIFY2(received >= captureBytes && received < captureBytes + CaptureFrameBytes + 100,
             qPrintable(QString::number(received)));
    QCOMPARE(bench.device.simulatedBoard().lostCaptures(), quint64(0));
}

// The transmit buffer holds seven captures; once it is full, the capture that the board has
// ready is lost and counted, and sampling starts afresh from the present.
void TestSimulatedBoard::aHostThatStopsReadingLosesCaptures() {
    BoardBench bench(Seed, LinkSpeed::High);
    bench.connectBoard();
    bench.command('R', 5, 429496730); // 100 kHz
    bench.command('S', 5, 1);
    bench.configureScope(0x8005, 16384, 0xF, 0, 500, 1.65, 1, true);
    bench.command('S', 1, 1);
    bench.run(20);
    QCOMPARE(bench.device.simulatedBoard().lostCaptures(), quint64(0));
    // Remembers what came before the stall, so that the captures after it can be counted on their
    // own.
    const int beforeTheStall = bench.transfersFor(1).size();

    // Moves the clock by 100 ms in one go without reading. At 1.6 ms a capture this would make
    // about 60, far more than the seven the buffer holds.
    bench.clock.advance(100000);
    bench.run(20);

    // Just one loss is counted for the whole stall, since the board does not go back to sample the
    // time it missed.
    QCOMPARE(bench.device.simulatedBoard().lostCaptures(), quint64(1));
    // The seven buffered captures, then one every 1.6 ms.
    const int afterTheStall = bench.transfersFor(1).size() - beforeTheStall;
    // Seven come from the buffer, and 20 ms at 1.6 ms each add about twelve; the limits allow 10
    // to 13 for those.
    QVERIFY2(afterTheStall >= 7 + 10 && afterTheStall <= 7 + 13,
             qPrintable(QString::number(afterTheStall)));
}

void TestSimulatedBoard::noiseFollowsTheSeed() {
    // A new bench for each call starts the clock from the same point and sends the same commands,
    // so the seed is the one difference between two calls.
    auto captureWith = [](quint64 seed) {
        BoardBench bench(seed);
        bench.connectBoard();
        bench.fixGenerator(1.0);
        bench.configureScope(0x400A, 1000, 0x5, 0, 500, 1.65, 1, true);
        bench.command('S', 1, 1);
        bench.run(500);
        return bench.transfersFor(1).last().payload;
    };
    const QByteArray first = captureWith(1);
    // Compares raw bytes, not volts within a tolerance: the same seed must repeat every sample
    // exactly, and another seed must change at least one.
    QCOMPARE(captureWith(1), first);
    QVERIFY(captureWith(2) != first);
}

void TestSimulatedBoard::realTimeDeviceSignalsReadyRead() {
    // Built without a clock of the test, so the board runs on real time. The test has to wait for
    // results instead of stepping towards them.
    SimulatedBoardDevice device;
    QVERIFY(device.open(QIODevice::ReadWrite));
    Protocol protocol(ReadBufferBytes);
    // The device announces its data here, where the bench polls after each step. The connection is
    // made before the device is attached, so the first announcement is not missed.
    connect(&device, &QIODevice::readyRead, &protocol, &Protocol::processData);
    protocol.setDevice(&device);
    QTRY_COMPARE_WITH_TIMEOUT(protocol.getDeviceDescription()->capabilities, AllFunctions, 10000);
    QCOMPARE(protocol.getDeviceDescription()->targetName, QString("simulated_board"));
    device.close();
    // Closing discards what the board had ready, so a reader finds nothing left over.
    QCOMPARE(device.bytesAvailable(), qint64(0));
}

// The oscilloscope's second input shows the PWM output where the configuration offers it, and
// the generator through the RC low-pass where it does not.
void TestSimulatedBoard::secondInputFollowsTheConfiguration_data() {
    QTest::addColumn<int>("presses");
    QTest::addColumn<double>("secondVolts");

    QTest::newRow("default: the PWM output held high") << 0 << FullScale;
    // One press leads to "analog_only", which has no PWM output to show, so the input follows the
    // generator's 1 V instead. Three presses come back to the default.
    QTest::newRow("analog_only: the settled low-pass") << 1 << 1.0;
    QTest::newRow("default again") << 3 << FullScale;
}

void TestSimulatedBoard::secondInputFollowsTheConfiguration() {
    QFETCH(int, presses);
    QFETCH(double, secondVolts);

    BoardBench bench;
    bench.connectBoard();
    for (int i = 0; i < presses; ++i) {
        bench.protocol.nextDeviceConfiguration();
        bench.run(50);
    }
    bench.fixGenerator(1.0);
    // Sent in both configurations. Where the PWM output is absent the command is ignored, so the
    // second input must not rise to 3.3 V there.
    bench.startPwm(1000, 1000);
    // The low-pass has a time constant of about 0.16 ms, so 50 ms are ample for it to settle at 1
    // V.
    bench.run(50);
    bench.configureScope(10000, 1000, 0x3, 0, 500, 1.5, 1, true);
    bench.command('S', 1, 2);
    QVERIFY(runUntilCapture(bench, 2000));
    const TwoChannels channels =
        twoChannelsOf(bench.transfersFor(1).last().payload, bench.converter);
    QCOMPARE(channels.second.size(), 1000);
    QVERIFY(std::fabs(mean(channels.first) - 1.0) < 0.01);
    QVERIFY2(std::fabs(mean(channels.second) - secondVolts) < 0.01,
             qPrintable(QString::number(mean(channels.second))));
}

void TestSimulatedBoard::lowPassShapesTheSine_data() {
    QTest::addColumn<double>("frequency");

    // The frequencies lie on both sides of the 1 kHz corner, from a hundredth of it, where the
    // filter hardly acts, to a hundred times it, where little of the sine is left.
    for (double frequency : {10.0, 100.0, 700.0, 1000.0, 1500.0, 10000.0, 33000.0, 100000.0})
        QTest::newRow(qPrintable(QString("%1 Hz").arg(frequency))) << frequency;
}

// The sine on the second input is the first one's through a first-order low-pass with a 1 kHz
// corner, |H| = 1/√(1 + (f/fc)²) and −atan(f/fc), as the board's captures show it at the rates
// and buffers a sweep would take, converter noise and all.
void TestSimulatedBoard::lowPassShapesTheSine() {
    QFETCH(double, frequency);

    BoardBench bench;
    bench.connectBoard();
    // One press selects "analog_only", the configuration in which the second input shows the
    // low-pass.
    bench.protocol.nextDeviceConfiguration();
    bench.run(50);
    bool inRange = false;
    const quint32 increment = Encoding::Generator::phaseIncrement(float(frequency), &inRange);
    QVERIFY(inRange);
    bench.command('R', 5, increment);
    // An amplitude of 90 % on an offset of 5 % keeps the sine between 0.165 and 3.135 V, clear of
    // both ends of the converter, where it would be cut off and distorted.
    bench.command('A', 5, Encoding::Generator::settingCode(90.0f));
    bench.command('O', 5, Encoding::Generator::settingCode(5.0f));
    bench.command('S', 5, 1);
    const SweepPoint point = SweepPlan::pointFor(frequency, SweepSettings(), CaptureLimits());
    // Cleared before the oscilloscope is set up, so that the clock and the divisor are the two
    // replies found below.
    bench.replies.clear();
    bench.configureScope(DataConverter::convertSampleRate(float(point.requestedSampleRate)),
                         quint32(point.bufferSize), 0x3, 0, 100, 1.65, 1, true);
    bench.run(20);
    bench.command('S', 1, 2);
    QVERIFY(runUntilCapture(bench, 5000));

    // The rate the board reports is the one the plan expected of it.
    const QVector<ReplyRecord> rateReplies = bench.repliesFor(1);
    QCOMPARE(rateReplies.size(), 2);
    QCOMPARE(rateReplies[1].code, 'D');
    const double sampleRate = double(BaseClock) / rateReplies[1].value;
    // If plan and board rounded the divisor differently, the measurement would use a rate other
    // than the real one, so this is checked before the response.
    QCOMPARE(sampleRate, point.sampleRate);
    const TwoChannels channels =
        twoChannelsOf(bench.transfersFor(1).last().payload, bench.converter);
    QCOMPARE(channels.first.size(), point.bufferSize);
    // The increment is a whole number, so the sine made differs slightly from the nominal
    // frequency. Both the measurement and the expected response use the real one.
    const double generated = Encoding::Generator::outputFrequency(increment);
    const ResponsePoint measured =
        measureResponse(channels.first.constData(), channels.second.constData(),
                        channels.first.size(), sampleRate, generated);
    const double ratio = generated / SimulatedBoard::LowPassCornerHertz;
    // This is 20 log10 of |H| with the square root folded into the factor. At the corner the ratio
    // is 1, which gives -3.01 dB and a phase of -45°.
    const double gainDb = -10.0 * std::log10(1.0 + ratio * ratio);
    const double phase = -std::atan(ratio) * 180.0 / M_PI;
    QVERIFY(measured.isValid());
    QVERIFY2(std::fabs(measured.gainDb - gainDb) < 0.05,
             qPrintable(QString("%1 dB, expected %2 dB").arg(measured.gainDb).arg(gainDb)));
    QVERIFY2(std::fabs(measured.phaseDegrees - phase) < 0.5,
             qPrintable(QString("%1°, expected %2°").arg(measured.phaseDegrees).arg(phase)));
}

// A step of the generator's output reaches the second input as 1 − e^(−t/τ), τ = 1/(2π·fc):
// the settling a sweep has to wait for.
void TestSimulatedBoard::lowPassSettlesAfterAStep() {
    BoardBench bench;
    bench.connectBoard();
    bench.protocol.nextDeviceConfiguration();
    bench.run(50);
    bench.fixGenerator(0.0);
    // Lets the second input fall to 0 V, so that the step starts from a known level; any charge
    // left would add to the curve.
    bench.run(50);
    // 1 MSa/s, triggered by the step on the first channel at 10 % of the capture.
    bench.configureScope(0x43E8, 2000, 0x3, 0, 100, 1.0, 1, false);
    bench.command('S', 1, 2);
    // Arms the board and gives it far more than the 0.2 ms of samples it keeps before the trigger.
    // In normal mode the steady 0 V sends nothing.
    bench.run(20);
    bench.fixGenerator(2.0);
    QVERIFY(runUntilCapture(bench, 1000));
    const TwoChannels channels =
        twoChannelsOf(bench.transfersFor(1).last().payload, bench.converter);
    const int step = crossingNear(channels.first, 1.0, true, 200);
    // 10 % of 2000 samples is 200, so the step on the first channel must sit exactly there; the
    // times below count from it.
    QCOMPARE(step, 200);
    // At 1 MSa/s and a 1 kHz corner this is about 159 samples.
    const double samplesPerTimeConstant = 1e6 / (2.0 * M_PI * SimulatedBoard::LowPassCornerHertz);
    QVERIFY(std::fabs(channels.second[step - 2]) < 0.01);
    for (double constants : {0.5, 1.0, 2.0, 4.0, 8.0}) {
        // One time constant lands at sample 200 + 159 = 359, where 2 V x (1 - 0.368) = 1.264 V is
        // expected. Eight of them reach sample 1473, still inside the 2000.
        const int sample = step + int(std::lround(constants * samplesPerTimeConstant));
        const double expected = 2.0 * (1.0 - std::exp(-constants));
        // The step falls somewhere within the sample before the trigger sample.
        QVERIFY2(std::fabs(channels.second[sample] - expected) < 0.02,
                 qPrintable(QString("%1 V after %2 τ, expected %3 V")
                                .arg(channels.second[sample])
                                .arg(constants)
                                .arg(expected)));
    }
}

// The generator's noise changes value a million times a second; the low-pass, whose corner lies
// far below that, passes its mean and little of its spread.
void TestSimulatedBoard::lowPassSmoothsNoise() {
    BoardBench bench;
    bench.connectBoard();
    bench.protocol.nextDeviceConfiguration();
    bench.run(50);
    // Shape 3 is the noise; 0, 1, 2 and 4 are sine, triangle, square and saw in the other tests.
    bench.command('P', 5, 3);
    bench.command('S', 5, 1);
    // The trigger looks at the smoothed channel, which may never cross the level, so auto mode
    // makes sure that a capture comes.
    bench.configureScope(0x43E8, 4000, 0x3, 1, 500, 1.65, 1, true);
    bench.command('S', 1, 2);
    QVERIFY(runUntilCapture(bench, 1000));
    const TwoChannels channels =
        twoChannelsOf(bench.transfersFor(1).last().payload, bench.converter);
    // Root of the mean squared distance from the average. Unlike spread(), it does not hang on the
    // two most extreme samples, which suits noise better.
    const auto deviation = [](const QVector<double>& values) {
        const double average = mean(values);
        double sum = 0.0;
        for (double value : values)
            sum += (value - average) * (value - average);
        return std::sqrt(sum / values.size());
    };
    QVERIFY(std::fabs(mean(channels.second) - mean(channels.first)) < 0.05);
    // With independent values each microsecond and a time constant of 159 of them, the spread
    // should shrink to about 0.056 of the input's. The limit of 0.15 leaves room for converter
    // noise and chance.
    QVERIFY2(deviation(channels.second) < 0.15 * deviation(channels.first),
             qPrintable(QString("%1 V against %2 V")
                            .arg(deviation(channels.second))
                            .arg(deviation(channels.first))));
}

// A core application is enough: the decoder and the protocol are used here without any window.
QTEST_GUILESS_MAIN(TestSimulatedBoard)
#include "tst_simulatedboard.moc"
