#ifndef SIMULATEDBOARD_H
#define SIMULATEDBOARD_H

#include "BoardLink.h"
#include "BoardSignal.h"
#include "LinkSpeed.h"
#include "NoiseSource.h"
#include "ProtocolCodes.h"
#include "SimulatedScope.h"

#include <QtGlobal>

#include <array>

class BoardClock;

// A measurement board in software: the firmware side of the serial protocol. It takes the bytes
// the viewer writes and yields the bytes a board would send, at the times a board would send
// them by the clock it is given. Its instruments are wired to each other like a bench: the
// oscilloscope and the voltmeter see the generator's output, the PWM input and the pulse
// counter measure the PWM output; where a configuration leaves the PWM output out, the
// oscilloscope's second input sees the generator's output through an RC low-pass instead. It powers
// up with the generator and the PWM output running, as a bench whose outputs were left on. The seed
// makes its noise reproducible.
class SimulatedBoard {
public:
    // The corner frequency of the RC low-pass between the generator and the oscilloscope's
    // second input.
    static constexpr double LowPassCornerHertz = 1000.0;

    // The seed of the board that the viewer and the standalone program run.
    static constexpr quint64 DefaultSeed = 0x6B656C7672610001ULL;

    SimulatedBoard(const BoardClock& clock, quint64 seed, LinkSpeed speed = LinkSpeed::Full);
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    // Bytes from the viewer; every complete command frame takes effect at the present time.
    void receive(const char* data, qint64 size);
    // What has crossed the USB link by now and waits to be read.
    qint64 bytesAvailable();
    qint64 read(char* data, qint64 maxSize);
    // Captures lost because the host did not read fast enough and the transmit buffer was full.
    // After a loss the board samples afresh from the present, so however long the host stalls,
    // each stall that overflows the buffer loses one capture.
    quint64 lostCaptures() const;

private:
    struct Schedule {
        bool running = false;
        double due = 0.0;
    };
    struct GeneratorSettings {
        bool running = false;
        bool fixedVoltage = false;
        quint32 fixedCode = 0;
        quint32 shape = 0;
        quint32 phaseIncrement;
        quint32 amplitude;
        quint32 offset = 0;
    };
    struct PwmSettings {
        bool running = false;
        quint32 divisor;
        quint32 dutyTenths;
    };

    void advance(qint64 now);
    void takeByte(unsigned char byte, double now);
    void execute(unsigned char code, int function, quint32 value, double now);
    void executeDevice(unsigned char code, quint32 value, double now);
    void executeScope(unsigned char code, quint32 value, double now);
    void executePwm(unsigned char code, quint32 value, double now);
    void executeVoltmeter(unsigned char code, quint32 value, double now);
    void executeGenerator(unsigned char code, quint32 value, double now);
    void answerQuery(quint32 item, double now);
    void switchConfiguration(double now);
    bool offers(int function) const;

    void sendCapture(double time);
    void sendVoltmeterReading(double time);
    void sendPwmInputReading(double time);
    void sendCounterReading(double time);
    bool sendTransfer(int channel, const unsigned char* payload, int size, double time);
    // Queues a transfer frame's header and returns the space for its payload; null when the
    // frame does not fit and is dropped.
    unsigned char* reserveTransfer(int channel, int size, double time);
    void sendReply(unsigned char code, int function, quint32 value, double time);
    void sendText(const char* text, double time);
    // Moves a schedule on by one period, or past now when the reading could not be queued.
    void reschedule(Schedule& schedule, double period, bool sent, double now);

    void powerUpOutputs();
    // The outputs follow their settings; the update functions also tell the oscilloscope that
    // the signal on its input changes now.
    void updateGeneratorOutput(double now);
    void updatePwmOutput(double now);
    void driveGeneratorOutput();
    void drivePwmOutput();
    // The oscilloscope's second input follows the configuration: the PWM output, or the RC
    // low-pass when the PWM output is not offered.
    void wireSecondInput(double now);
    bool pwmHasEdges() const;
    void startSchedule(Schedule& schedule, quint32 value, double period, double now);
    double voltmeterPeriod() const;

    const BoardClock& clock;
    NoiseSource noise;
    BoardLink link;
    BoardSignal generatorOutput;
    BoardSignal pwmOutput;
    BoardSignal lowPassOutput;
    BoardSignal mainsHum;
    BoardSignal slowRamp;
    SimulatedScope scope;

    std::array<unsigned char, Frame::CommandSize> frame{};
    int frameFill = 0;
    int configuration = 0;

    GeneratorSettings generator;
    PwmSettings pwm;
    quint32 voltmeterSamples = 1;
    Schedule voltmeter;
    Schedule pwmInput;
    Schedule counter;
    quint64 capturesLost = 0;
};

#endif // SIMULATEDBOARD_H
