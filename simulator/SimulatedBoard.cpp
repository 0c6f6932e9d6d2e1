#include "SimulatedBoard.h"

#include "BoardClock.h"
#include "BoardHardware.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using BoardHardware::FullScaleVolts;
using BoardHardware::TimerClockHertz;

constexpr char TargetName[] = "simulated_board";
constexpr char StartText[] = "simulated_board ready: every input is simulated\n";
constexpr char BootloaderText[] =
    "simulated_board: a simulated board has no bootloader, it stays in its application\n";

// The function number is the bit position, so the same shift builds the capability flags in the
// table below and tests them in offers(). The flags also go to the host as they stand.
constexpr int bit(int function) {
    return 1 << function;
}

struct Configuration {
    const char* name;
    qint32 capabilities;
    quint32 inputImpedanceOhms;
    // Without the PWM output its pin is free, and the bench wires the generator through an RC
    // low-pass to the oscilloscope's second input: a circuit to measure.
    bool lowPassOnSecondInput;
};

// The default configuration, named by the empty text, offers everything; the others trade
// instruments for their resources, as boards do whose pins cannot serve every function at once.
constexpr Configuration Configurations[] = {
    {"",
     bit(FunctionId::Scope) | bit(FunctionId::PWM) | bit(FunctionId::Voltmeter) |
         bit(FunctionId::PWMInput) | bit(FunctionId::Generator) | bit(FunctionId::PulseCounter),
     47000, false},
    {"analog_only",
     bit(FunctionId::Scope) | bit(FunctionId::Voltmeter) | bit(FunctionId::Generator), 100000,
     true},
    {"timers_only",
     bit(FunctionId::PWM) | bit(FunctionId::PWMInput) | bit(FunctionId::PulseCounter), 0, false},
};
constexpr int ConfigurationCount = int(sizeof Configurations / sizeof Configurations[0]);

constexpr int WordBytes = Payload::Voltmeter::WordBytes;

// The generator's settings in 65535ths of full scale, its fixed voltage in 65536ths, and its
// frequency as the increment of a 32-bit phase accumulator.
constexpr double SettingScale = 65535.0;
// A 16-bit code divided by 65536 stops just short of full scale, whereas an amplitude of 65535
// divided by 65535 reaches it exactly.
constexpr double FixedVoltageScale = 65536.0;
constexpr double PhaseAccumulatorSteps = 4294967296.0;
constexpr quint32 DefaultPhaseIncrement = 429497; // 100 Hz

// Duty is counted in tenths of a percent, so 1000 is a constantly high output and 500 is half.
constexpr quint32 DutyScale = 1000;
constexpr quint32 DefaultDuty = DutyScale / 2;
// The PWM timer needs two ticks for a period with both levels.
constexpr quint32 MinimumPwmDivisor = 2;
// A divisor is the period in timer ticks, so one equal to the clock gives 1 Hz, the slowest
// output.
constexpr quint32 MaximumPwmDivisor = TimerClockHertz;
constexpr quint32 DefaultPwmDivisor = TimerClockHertz / 100;

constexpr double VoltmeterSampleSeconds = 0.01;
constexpr double PwmInputPeriod = 0.1;
constexpr double CounterGate = 1.0;

// The oscilloscope's inputs that other instruments drive.
constexpr int GeneratorInput = 0;
constexpr int SecondInput = 1;

// The bench wiring of the inputs that have no instrument of their own.
constexpr double MainsHertz = 50.0;
constexpr double RampHertz = 0.5;
constexpr double RampLowVolts = 0.2;
constexpr double RampHighVolts = 3.1;
constexpr double ReferenceVolts = 1.212;

// Voltmeter input 2 hangs behind a silicon diode in series with a resistor to ground.
constexpr double DiodeSaturationAmperes = 1e-9;
constexpr double DiodeThermalVolts = 0.04;
constexpr double SeriesOhms = 1000.0;
// Each step halves the interval, so fifty narrow it to 2^-50 of the input voltage.
constexpr int DiodeSolverSteps = 50;

// What the host has not read yet waits in a transmit buffer of this size; a message that no
// longer fits is lost.
constexpr int TransmitBufferBytes = 256 * 1024;

// The frequency code: a unit in the top two bits, a value in the other fourteen.
constexpr int FrequencyUnitShift = 14;
constexpr quint32 FrequencyValueMask = (1u << FrequencyUnitShift) - 1;
constexpr double FrequencyUnits[] = {1.0, 1e3, 1e6, 1e9};

// Mixed with the board's seed to give the generator signal a key of its own, which is still the
// same on each run with the same seed.
constexpr quint64 GeneratorNoiseSalt = 0x67656E6572617465ULL;

// Bits above the lowest sixteen are ignored. For example, 0x4064 has unit 1 and value 100, which
// gives 100 * 1e3 = 100 kHz.
double frequencyFromCode(quint32 code) {
    const quint32 unit = (code >> FrequencyUnitShift) & 0x3;
    return (code & FrequencyValueMask) * FrequencyUnits[unit];
}

double secondsOf(qint64 microseconds) {
    return microseconds * BoardHardware::SecondsPerMicrosecond;
}

// Rounds up so that data is not stamped before its event: 10.2 microseconds becomes 11.
qint64 microsecondsOf(double seconds) {
    return qint64(std::ceil(seconds * BoardHardware::MicrosecondsPerSecond));
}

// Writes the lowest byte first, the order in which takeByte() reads a command's value: 0x01020304
// starts with 04, then 03. The destination needs WordBytes bytes of room.
void storeWord(unsigned char* dest, quint32 value) {
    for (int i = 0; i < WordBytes; ++i)
        dest[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The voltage across the resistor: the diode takes what the current through both leaves.
double diodeCircuitOutput(double volts) {
    double low = 0.0;
    // A negative input leaves both bounds at zero, so the result is 0 V: the diode blocks.
    double high = qMax(volts, 0.0);
    for (int i = 0; i < DiodeSolverSteps; ++i) {
        const double output = 0.5 * (low + high);
        const double diodeCurrent =
            DiodeSaturationAmperes * std::expm1((volts - output) / DiodeThermalVolts);
        // As the output rises, the diode's current falls and the resistor's grows, so they meet at
        // one point and bisection finds it. With 3 V in, the first guess of 1.5 V gives far too
        // much diode current and becomes the lower bound; the search ends near 2.41 V.
        if (diodeCurrent > output / SeriesOhms)
            low = output;
        else
            high = output;
    }
    return 0.5 * (low + high);
}

} // namespace

// The scope reads its inputs through these pointers, so the signals must stay where they are for
// the board's whole life. The clock is held by reference and must outlive the board.
SimulatedBoard::SimulatedBoard(const BoardClock& boardClock, quint64 seed, LinkSpeed speed)
    : clock(boardClock), noise(seed), link(TransmitBufferBytes, speed),
      generatorOutput(NoiseSource::mix(seed ^ GeneratorNoiseSalt)),
      scope({&generatorOutput, &pwmOutput, &mainsHum, &slowRamp}, noise) {
    powerUpOutputs();
    mainsHum.setWaveform(BoardSignal::Shape::Mains, MainsHertz, 0.0, FullScaleVolts);
    // The last argument is a span and not an upper level: 3.1 - 0.2 = 2.9 V above the low end.
    slowRamp.setWaveform(BoardSignal::Shape::Saw, RampHertz, RampLowVolts,
                         RampHighVolts - RampLowVolts);
    sendText(StartText, secondsOf(clock.microseconds()));
}

void SimulatedBoard::receive(const char* data, qint64 size) {
    const qint64 now = clock.microseconds();
    // Events that were due before these bytes arrived must run under the old settings, so this
    // comes before any byte is taken. One clock reading serves the whole batch, which gives all
    // its commands the same time.
    advance(now);
    for (qint64 i = 0; i < size; ++i)
        takeByte(static_cast<unsigned char>(data[i]), secondsOf(now));
}

// More than a query: the board has no timer or thread and moves on only inside receive(),
// bytesAvailable() and read(). Advancing first lets readings that have just fallen due be queued
// before the link is asked.
qint64 SimulatedBoard::bytesAvailable() {
    const qint64 now = clock.microseconds();
    advance(now);
    return link.available(now);
}

qint64 SimulatedBoard::read(char* data, qint64 maxSize) {
    const qint64 now = clock.microseconds();
    advance(now);
    return link.read(data, maxSize, now);
}

// Does not advance the board, so the count is as of the last call that did.
quint64 SimulatedBoard::lostCaptures() const {
    return capturesLost;
}

// Runs the instruments' events up to now in the order of their times, so that the link carries
// them as a board would have sent them.
void SimulatedBoard::advance(qint64 microseconds) {
    const double now = secondsOf(microseconds);
    // Stopped instruments are given an infinite due time, so they cannot be chosen below.
    const double never = std::numeric_limits<double>::infinity();
    for (;;) {
        // Asked again on each pass, since this call also searches for the trigger in the samples
        // taken up to now, and sending a capture rearms the scope.
        const double captureDue = scope.nextCaptureTime(now);
        const double voltmeterDue = voltmeter.running ? voltmeter.due : never;
        const double pwmInputDue = pwmInput.running ? pwmInput.due : never;
        const double counterDue = counter.running ? counter.due : never;
        const double earliest = qMin(qMin(captureDue, voltmeterDue), qMin(pwmInputDue, counterDue));
        if (earliest > now)
            return;
        // The exact comparison is sound because earliest is a copy of one of the four values. With
        // a capture due at 2.50 s and a voltmeter reading at 2.48 s, the reading goes first. Each
        // branch must move its own due time on or stop its instrument, or the loop would not end.
        if (earliest == captureDue) {
            sendCapture(captureDue);
        } else if (earliest == voltmeterDue) {
            sendVoltmeterReading(voltmeterDue);
        } else if (earliest == pwmInputDue) {
            sendPwmInputReading(pwmInputDue);
        } else {
            sendCounterReading(counterDue);
        }
    }
}

// Frames start with the reply marker; anything else before one is line noise and skipped.
void SimulatedBoard::takeByte(unsigned char byte, double now) {
    // The marker is tested only at the start of a frame; inside one, a byte of the same value is
    // ordinary data.
    if (frameFill == 0 && byte != Frame::ReplyStart)
        return;
    // The fill count survives between calls, so a frame split over several writes is still put
    // together.
    frame[size_t(frameFill++)] = byte;
    if (frameFill < Frame::CommandSize)
        return;
    frameFill = 0;
    quint32 value = 0;
    // The lowest byte comes first: E8 03 followed by zeros gives 1000.
    for (int i = 0; i < WordBytes; ++i)
        value |= quint32(frame[size_t(Frame::ValueOffset + i)]) << (8 * i);
    execute(frame[Frame::CodeOffset], frame[Frame::FunctionOffset], value, now);
}

void SimulatedBoard::execute(unsigned char code, int function, quint32 value, double now) {
    // Handled before the capability test because no configuration lists the device function;
    // behind that test, the host could neither identify the board nor switch it.
    if (function == FunctionId::Device) {
        executeDevice(code, value, now);
        return;
    }
    // A command for an instrument that the current configuration lacks is dropped without a reply.
    if (!offers(function))
        return;
    switch (function) {
    case FunctionId::Scope:
        executeScope(code, value, now);
        break;
    case FunctionId::PWM:
        executePwm(code, value, now);
        break;
    case FunctionId::Voltmeter:
        executeVoltmeter(code, value, now);
        break;
    case FunctionId::PWMInput:
        if (code == Command::PWMInput::Run)
            startSchedule(pwmInput, value, PwmInputPeriod, now);
        break;
    case FunctionId::Generator:
        executeGenerator(code, value, now);
        break;
    case FunctionId::PulseCounter:
        if (code == Command::PulseCounter::Run)
            startSchedule(counter, value, CounterGate, now);
        break;
    default:
        break;
    }
}

void SimulatedBoard::executeDevice(unsigned char code, quint32 value, double now) {
    switch (code) {
    case Command::Device::GetItem:
        answerQuery(value, now);
        break;
    case Command::Device::NextConfiguration:
        switchConfiguration(now);
        break;
    case Command::Device::EnterBootloader:
        sendText(BootloaderText, now);
        break;
    default:
        break;
    }
}

// The scope's setters restart a running acquisition at the given time, so a capture does not mix
// samples taken under old and new settings.
void SimulatedBoard::executeScope(unsigned char code, quint32 value, double now) {
    switch (code) {
    case Command::Scope::Run:
        scope.setRun(value, now);
        break;
    case Command::Scope::TriggerLevel:
        scope.setTriggerLevel(value, now);
        break;
    case Command::Scope::TriggerPosition:
        // The upper half is cut off here because the scope clamps the position: a stray high bit
        // would otherwise turn it into the maximum.
        scope.setTriggerPosition(value & Frame::Low16Bits, now);
        break;
    case Command::Scope::SampleRate: {
        // The scope returns the divisor it really uses after rounding and clamping, and the two
        // replies let the host compute the true rate as base frequency over divisor. A rate beyond
        // reach comes back as divisor 14.
        const quint32 divisor = scope.setSampleRate(frequencyFromCode(value), now);
        sendReply(Reply::Scope::BaseFrequency, FunctionId::Scope, TimerClockHertz, now);
        sendReply(Reply::Scope::Divisor, FunctionId::Scope, divisor, now);
        break;
    }
    case Command::Scope::TriggerEdges:
        scope.setTriggerEdges(value, now);
        break;
    case Command::Scope::Channels:
        scope.setChannels(value, now);
        break;
    case Command::Scope::TriggerChannel:
        scope.setTriggerChannel(value & Frame::Low16Bits, now);
        break;
    case Command::Scope::BufferSize:
        scope.setBufferSize(value, now);
        break;
    case Command::Scope::TriggerMode:
        scope.setAutoTrigger(value != 0, now);
        break;
    default:
        break;
    }
}

void SimulatedBoard::executePwm(unsigned char code, quint32 value, double now) {
    switch (code) {
    case Command::PWM::Frequency: {
        const double hertz = frequencyFromCode(value);
        // A frequency of zero would divide by zero and is taken as the slowest output instead.
        const double wanted =
            hertz > 0.0 ? std::round(TimerClockHertz / hertz) : double(MaximumPwmDivisor);
        // The bounds are applied while the value is still a double, since converting one that is
        // out of range to an unsigned integer is undefined.
        pwm.divisor = quint32(qBound(double(MinimumPwmDivisor), wanted, double(MaximumPwmDivisor)));
        sendReply(Reply::PWM::BaseFrequency, FunctionId::PWM, TimerClockHertz, now);
        sendReply(Reply::PWM::Divisor, FunctionId::PWM, pwm.divisor, now);
        break;
    }
    case Command::PWM::DutyCycle:
        // Values above the scale are held at it, so 1500 becomes 1000, a steady high level.
        pwm.dutyTenths = qMin(value & Frame::Low16Bits, DutyScale);
        break;
    case Command::PWM::Run:
        pwm.running = value != Command::RunValue::Stop;
        break;
    default:
        // An unknown code changes nothing, so it must skip the update below, which would restate
        // the output and record a signal change for the scope.
        return;
    }
    updatePwmOutput(now);
}

void SimulatedBoard::executeVoltmeter(unsigned char code, quint32 value, double now) {
    if (code == Command::Voltmeter::Samples) {
        // No reading can average zero samples; the board takes at least one.
        voltmeterSamples = qMax<quint32>(value & Frame::Low16Bits, 1);
        // The average starts over with the new count. With 50 samples the reading falls due 0.5 s
        // from now and its first sample lies 10 ms from now, so no sample precedes the command.
        if (voltmeter.running)
            voltmeter.due = now + voltmeterPeriod();
    } else if (code == Command::Voltmeter::Run) {
        startSchedule(voltmeter, value, voltmeterPeriod(), now);
    }
}

void SimulatedBoard::executeGenerator(unsigned char code, quint32 value, double now) {
    switch (code) {
    case Command::Generator::PhaseIncrement:
        generator.phaseIncrement = value;
        break;
    case Command::Generator::Amplitude:
        generator.amplitude = value & Frame::Low16Bits;
        break;
    case Command::Generator::Offset:
        generator.offset = value & Frame::Low16Bits;
        break;
    case Command::Generator::Waveform:
        // An unknown shape keeps the previous one; driveGeneratorOutput() casts the number to a
        // shape without checking it again.
        if (value < BoardSignal::GeneratorShapes)
            generator.shape = value;
        break;
    case Command::Generator::Run:
        generator.running = value != Command::RunValue::Stop;
        break;
    case Command::Generator::FixedVoltage:
        // Selects the fixed level without starting the generator. The waveform settings are kept,
        // so FreeVoltage brings the waveform back.
        generator.fixedVoltage = true;
        generator.fixedCode = value & Frame::Low16Bits;
        break;
    case Command::Generator::FreeVoltage:
        generator.fixedVoltage = false;
        break;
    default:
        return;
    }
    updateGeneratorOutput(now);
}

void SimulatedBoard::answerQuery(quint32 item, double now) {
    const Configuration& current = Configurations[configuration];
    unsigned char word[WordBytes];
    switch (item) {
    case Command::Query::TargetName:
        sendTransfer(FunctionId::Device, reinterpret_cast<const unsigned char*>(TargetName),
                     int(sizeof TargetName), now);
        break;
    case Command::Query::SupplyVoltage:
        storeWord(word, BoardHardware::SupplyMillivolts);
        sendTransfer(FunctionId::Device, word, WordBytes, now);
        break;
    case Command::Query::ConfigurationName:
        // The terminating zero is sent too, as sizeof includes it for the target name:
        // "analog_only" goes out as 12 bytes.
        sendTransfer(FunctionId::Device, reinterpret_cast<const unsigned char*>(current.name),
                     int(std::strlen(current.name) + 1), now);
        break;
    case Command::Query::Capabilities:
        storeWord(word, quint32(current.capabilities));
        sendTransfer(FunctionId::Device, word, WordBytes, now);
        // The flags end an identification; a configuration with an oscilloscope then reports
        // the input impedance it samples with.
        if (offers(FunctionId::Scope))
            sendReply(Reply::Scope::InputImpedance, FunctionId::Scope, current.inputImpedanceOhms,
                      now);
        break;
    default:
        break;
    }
}

// A new configuration sets the peripherals up afresh: every instrument stops, the settings
// stay until the viewer sends its own again.
void SimulatedBoard::switchConfiguration(double now) {
    configuration = (configuration + 1) % ConfigurationCount;
    wireSecondInput(now);
    scope.stop();
    generator.running = false;
    pwm.running = false;
    voltmeter.running = false;
    pwmInput.running = false;
    counter.running = false;
    updateGeneratorOutput(now);
    updatePwmOutput(now);
}

bool SimulatedBoard::offers(int function) const {
    return Configurations[configuration].capabilities & bit(function);
}

void SimulatedBoard::sendCapture(double time) {
    // The space is reserved in the link first, so the scope writes its samples straight into the
    // queued frame without a second buffer.
    unsigned char* payload = reserveTransfer(FunctionId::Scope, scope.payloadSize(), time);
    if (!payload) {
        // A full transmit buffer loses the capture; acquisition goes on from now.
        ++capturesLost;
        scope.rearm(secondsOf(clock.microseconds()));
        return;
    }
    // Must come before rearm(), which draws new noise keys and moves the time base that the
    // captured samples are computed from.
    scope.writeCapture(payload);
    // The next acquisition starts once this capture has left the board.
    scope.rearm(qMax(time, secondsOf(link.drainedAt(microsecondsOf(time)))));
}

void SimulatedBoard::sendVoltmeterReading(double time) {
    constexpr int Inputs = 3;
    qint32 sums[Inputs] = {0, 0, 0};
    quint64 keys[Inputs];
    // Each input gets a fresh key for each reading, and the sample index varies the noise within
    // it.
    for (quint64& key : keys)
        key = noise.nextKey();
    const int count = int(voltmeterSamples);
    for (int k = 0; k < count; ++k) {
        // The last sample falls on the due time and the others lie 10 ms apart before it: three
        // samples due at 1.00 s are taken at 0.98, 0.99 and 1.00 s.
        const double sampleTime = time - (count - 1 - k) * VoltmeterSampleSeconds;
        const double generated = generatorOutput.volts(sampleTime);
        sums[0] += BoardSignal::convert(generated, keys[0], k);
        sums[1] += BoardSignal::convert(diodeCircuitOutput(generated), keys[1], k);
        sums[2] += BoardSignal::convert(ReferenceVolts, keys[2], k);
    }
    unsigned char payload[Payload::Voltmeter::CountBytes + (Inputs + 1) * WordBytes];
    // The count goes out low byte first, so 300 becomes 2C 01. It was limited to 16 bits when it
    // was set.
    payload[0] = static_cast<unsigned char>(count & 0xFF);
    payload[1] = static_cast<unsigned char>(count >> 8);
    unsigned char* words = payload + Payload::Voltmeter::CountBytes;
    for (int i = 0; i < Inputs; ++i)
        storeWord(words + i * WordBytes, quint32(sums[i]));
    // The supply voltage is scaled up by the count to look like a sum, so dividing any of the four
    // words by the count gives an average.
    storeWord(words + Inputs * WordBytes, quint32(count) * BoardHardware::SupplyMillivolts);
    const bool sent = sendTransfer(FunctionId::Voltmeter, payload, int(sizeof payload), time);
    reschedule(voltmeter, voltmeterPeriod(), sent, secondsOf(clock.microseconds()));
}

void SimulatedBoard::sendPwmInputReading(double time) {
    // Without edges there is nothing to time: period and width are both sent as 0, while the timer
    // clock is still reported.
    const quint32 period = pwmHasEdges() ? pwm.divisor : 0;
    // The product is formed as a double because it can exceed 32 bits, as 5000000 ticks times a
    // duty of 999 does. A period of 1000 ticks at duty 250 gives a width of 250.
    const auto width = quint32(std::llround(double(period) * pwm.dutyTenths / DutyScale));
    unsigned char payload[3 * WordBytes];
    storeWord(payload, TimerClockHertz);
    storeWord(payload + WordBytes, period);
    storeWord(payload + 2 * WordBytes, width);
    const bool sent = sendTransfer(FunctionId::PWMInput, payload, int(sizeof payload), time);
    reschedule(pwmInput, PwmInputPeriod, sent, secondsOf(clock.microseconds()));
}

// The frequency is derived from the PWM divisor and rounded to whole hertz; no edges are counted
// over the gate time.
void SimulatedBoard::sendCounterReading(double time) {
    const quint32 hertz =
        pwmHasEdges() ? quint32(std::llround(double(TimerClockHertz) / pwm.divisor)) : 0;
    unsigned char payload[WordBytes];
    storeWord(payload, hertz);
    const bool sent = sendTransfer(FunctionId::PulseCounter, payload, WordBytes, time);
    reschedule(counter, CounterGate, sent, secondsOf(clock.microseconds()));
}

bool SimulatedBoard::sendTransfer(int channel, const unsigned char* payload, int size,
                                  double time) {
    unsigned char* space = reserveTransfer(channel, size, time);
    if (!space)
        return false;
    std::memcpy(space, payload, size_t(size));
    return true;
}

unsigned char* SimulatedBoard::reserveTransfer(int channel, int size, double time) {
    // Header and payload are reserved in one piece, so a frame is queued whole or not at all.
    unsigned char* header = link.reserve(Frame::TransferHeaderSize + size, microsecondsOf(time));
    if (!header)
        return nullptr;
    header[0] = Frame::TransferStart;
    header[Frame::ChannelOffset] = static_cast<unsigned char>(channel);
    // The size counts the payload alone, low byte first: 1026 is sent as 02 04. Two bytes limit a
    // payload to 65535 bytes.
    header[Frame::SizeOffset] = static_cast<unsigned char>(size & 0xFF);
    header[Frame::SizeOffset + 1] = static_cast<unsigned char>(size >> 8);
    // The frame is already queued, so the caller must fill the whole payload before the link is
    // read.
    return header + Frame::TransferHeaderSize;
}

// Uses the same frame layout that takeByte() parses, with the same start marker.
void SimulatedBoard::sendReply(unsigned char code, int function, quint32 value, double time) {
    unsigned char reply[Frame::CommandSize];
    reply[0] = Frame::ReplyStart;
    storeWord(reply + Frame::ValueOffset, value);
    reply[Frame::CodeOffset] = code;
    reply[Frame::FunctionOffset] = static_cast<unsigned char>(function);
    link.append(reply, Frame::CommandSize, microsecondsOf(time));
}

// Text goes out bare, without a frame header or its terminating zero.
void SimulatedBoard::sendText(const char* text, double time) {
    link.append(reinterpret_cast<const unsigned char*>(text), int(std::strlen(text)),
                microsecondsOf(time));
}

void SimulatedBoard::reschedule(Schedule& schedule, double period, bool sent, double now) {
    // Stepping from the due time keeps the rhythm however late the caller polls: after 2.0 s with
    // a period of 0.1 s comes 2.1 s, even if it is already 2.37 s. After a failed send the next is
    // due at 2.47 s, so the missed readings are not tried one by one against a full buffer.
    schedule.due = sent ? schedule.due + period : now + period;
}

// The bench powers up as one whose outputs were left on: the generator makes the viewer's
// initial waveform (a 100 Hz sine over the full range) and the PWM output its initial 100 Hz at
// 50 %. The oscilloscope's first Start with its own initial settings then triggers on the sine,
// and the PWM input and the pulse counter have a signal to measure, while what the generator and
// PWM windows show is what the outputs do.
void SimulatedBoard::powerUpOutputs() {
    generator.running = true;
    generator.shape = quint32(BoardSignal::Shape::Sine);
    generator.phaseIncrement = DefaultPhaseIncrement;
    generator.amplitude = quint32(SettingScale);
    generator.offset = 0;
    pwm.running = true;
    pwm.divisor = DefaultPwmDivisor;
    pwm.dutyTenths = DefaultDuty;
    driveGeneratorOutput();
    drivePwmOutput();
    lowPassOutput.setLowPass(generatorOutput, LowPassCornerHertz);
}

// The low-pass settles from where its output stood when the generator changed.
void SimulatedBoard::updateGeneratorOutput(double now) {
    scope.inputChanging(GeneratorInput, now);
    if (Configurations[configuration].lowPassOnSecondInput)
        scope.inputChanging(SecondInput, now);
    const double lowPassThen = lowPassOutput.volts(now);
    driveGeneratorOutput();
    lowPassOutput.setLowPass(generatorOutput, LowPassCornerHertz, now, lowPassThen);
}

void SimulatedBoard::driveGeneratorOutput() {
    // Stopped outranks the other settings, and a fixed voltage outranks the waveform. A fixed code
    // of 32768 gives half of full scale.
    if (!generator.running) {
        generatorOutput.setConstant(0.0);
    } else if (generator.fixedVoltage) {
        generatorOutput.setConstant(generator.fixedCode * FullScaleVolts / FixedVoltageScale);
    } else {
        // The phase accumulator wraps after 2^32, so the frequency is the update rate times
        // increment / 2^32: an increment of 2^31 gives half the update rate.
        generatorOutput.setWaveform(BoardSignal::Shape(generator.shape),
                                    generator.phaseIncrement * BoardHardware::GeneratorUpdateHertz /
                                        PhaseAccumulatorSteps,
                                    generator.offset * FullScaleVolts / SettingScale,
                                    generator.amplitude * FullScaleVolts / SettingScale);
    }
}

void SimulatedBoard::updatePwmOutput(double now) {
    if (!Configurations[configuration].lowPassOnSecondInput)
        scope.inputChanging(SecondInput, now);
    drivePwmOutput();
}

void SimulatedBoard::wireSecondInput(double now) {
    const bool lowPass = Configurations[configuration].lowPassOnSecondInput;
    scope.connectInput(SecondInput, lowPass ? &lowPassOutput : &pwmOutput, now);
}

void SimulatedBoard::drivePwmOutput() {
    if (!pwm.running) {
        pwmOutput.setConstant(0.0);
        return;
    }
    // The last argument is the high part of the period as a fraction, so a duty of 500 gives 0.5.
    pwmOutput.setWaveform(BoardSignal::Shape::Pulse, double(TimerClockHertz) / pwm.divisor, 0.0,
                          FullScaleVolts, double(pwm.dutyTenths) / DutyScale);
}

// A PWM output held at one level has no edges for the PWM input or the counter to see.
bool SimulatedBoard::pwmHasEdges() const {
    return pwm.running && pwm.dutyTenths > 0 && pwm.dutyTenths < DutyScale;
}

// The first reading comes one full period after the command, and a repeated Run starts the wait
// again. Stopping also sets a due time, but advance() ignores it while running is false.
void SimulatedBoard::startSchedule(Schedule& schedule, quint32 value, double period, double now) {
    schedule.running = value != Command::RunValue::Stop;
    schedule.due = now + period;
}

// Equals the time the samples take, so successive readings adjoin without sharing a sample: 50
// samples give 0.5 s.
double SimulatedBoard::voltmeterPeriod() const {
    return voltmeterSamples * VoltmeterSampleSeconds;
}
