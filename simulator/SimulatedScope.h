#ifndef SIMULATEDSCOPE_H
#define SIMULATEDSCOPE_H

#include "BoardSignal.h"
#include "CrossingTable.h"

#include <QtGlobal>

#include <array>

class NoiseSource;

// The oscilloscope of the simulated board: samples its four inputs at the rate its timer really
// reaches, waits for the trigger event on the trigger input and hands over one capture payload
// with the event at the commanded position. Times are the board's, in seconds.
class SimulatedScope {
public:
    static constexpr int Inputs = 4;
    using InputSignals = std::array<const BoardSignal*, Inputs>;

    SimulatedScope(const InputSignals& inputs, NoiseSource& noise);

    // Settings. Each restarts a running acquisition at the given time, as the board's firmware
    // reconfigures its converters.
    void setRun(quint32 value, double now);
    void setTriggerLevel(quint32 code, double now);
    void setTriggerPosition(quint32 tenthsOfPercent, double now);
    // Returns the divisor of the timer clock that the sampling really uses.
    quint32 setSampleRate(double hertz, double now);
    void setTriggerEdges(quint32 edges, double now);
    void setChannels(quint32 mask, double now);
    void setTriggerChannel(quint32 channel, double now);
    void setBufferSize(quint32 samples, double now);
    void setAutoTrigger(bool automatic, double now);
    void stop();
    // Called just before an input's signal changes at the given time: the samples taken before
    // then go on showing the signal as it was, so that a capture shows the step, and the step
    // can be a trigger event.
    void inputChanging(int input, double time);
    // Wires an input to another signal from the given time on, as a jumper moved on a bench.
    void connectInput(int input, const BoardSignal* signal, double time);

    // When the next capture is complete, looking for the trigger event in the samples taken up
    // to now; infinity while none is due.
    double nextCaptureTime(double now);
    int payloadSize() const;
    // Writes the due capture into payloadSize() bytes.
    void writeCapture(unsigned char* payload);
    // Arms the next acquisition at the given time, or stops after a single capture.
    void rearm(double time);

private:
    struct Search {
        bool found;
        qint64 sample;
        qint64 searchedThrough;
    };
    // The last sample that may be the trigger sample, and the last sample taken so far.
    struct Bounds {
        qint64 to;
        qint64 last;
    };

    double sampleRate() const;
    int samplesPerChannel() const;
    void restart(double now);
    void arm(double time);
    void searchTrigger(double now);
    Search findTrigger(qint64 from, const Bounds& bounds);
    Search searchSignal(const BoardSignal& signal, CrossingTable& table, int input, qint64 from,
                        qint64 end, const Bounds& bounds);
    static bool mustWait(qint64 windowEnd, const Bounds& bounds);
    Search scanSamples(int input, qint64 from, qint64 to) const;
    int enabledChannels() const;
    int triggerInput() const;
    int pretriggerSamples() const;
    double thresholdVolts() const;
    double sampleTime(qint64 sample) const;
    // The first sample taken at or after the given time.
    qint64 firstSampleFrom(double time) const;
    const BoardSignal& signalAt(int input, double time) const;
    int codeAt(int input, qint64 sample) const;
    bool triggersAt(int input, qint64 sample) const;

    // An input's signal until the time of its last change.
    struct PastSignal {
        BoardSignal signal;
        double until;
    };

    InputSignals inputs;
    std::array<PastSignal, Inputs> past;
    NoiseSource& noise;
    CrossingTable crossings;
    CrossingTable pastCrossings;

    bool running = false;
    bool single = false;
    quint32 levelCode;
    quint32 positionTenths;
    quint32 timerDivisor;
    quint32 edges;
    quint32 channelMask = 1;
    int triggerChannel = 0;
    int bufferSize;
    bool autoTrigger = false;

    // The acquisition under way: sample i is taken at armTime + i / rate, with the noise of its
    // index in the input's stream.
    double armTime = 0.0;
    std::array<quint64, Inputs> noiseKeys{};
    qint64 scanFrom = 0;
    qint64 autoDeadline = 0;
    bool triggered = false;
    qint64 triggerSample = 0;
};

#endif // SIMULATEDSCOPE_H
