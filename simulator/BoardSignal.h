#ifndef BOARDSIGNAL_H
#define BOARDSIGNAL_H

#include <QtGlobal>

#include <memory>

// One analog signal on the board's wires, as a function of the board's time in seconds: a
// constant, or a periodic shape between a base voltage and base + span, clamped to the
// converter's range like a real output stage, or what a first-order RC low-pass makes of
// another signal.
class BoardSignal {
public:
    // The first five in the order of the generator's shape command.
    enum class Shape { Sine, Triangle, Square, Noise, Saw, Pulse, Mains };
    static constexpr int GeneratorShapes = 5;

    explicit BoardSignal(quint64 noiseKey = 0);

    void setConstant(double volts);
    // duty is the high fraction of a Pulse; other shapes ignore it.
    void setWaveform(Shape shape, double hertz, double baseVolts, double spanVolts,
                     double duty = 0.5);

    // The output of a first-order RC low-pass with the given corner frequency fed by the source,
    // in its steady state.
    void setLowPass(const BoardSignal& source, double cornerHertz);
    // The same after the source changed at the given time, settling from the output's value
    // then: the steady state plus the difference decaying with the time constant.
    void setLowPass(const BoardSignal& source, double cornerHertz, double changeTime,
                    double voltsThen);

    double volts(double seconds) const;
    // The value at a phase of one period; meaningful for periodic signals only.
    double voltsAtPhase(double phase) const;

    bool isPeriodic() const;
    bool isRandom() const;
    // A filtered signal has no table of its crossings while it settles: the oscilloscope's
    // trigger looks through its samples instead.
    bool isFiltered() const;
    double frequency() const;
    // Changes with every setting, so that whatever was derived from the signal can be renewed.
    quint64 revision() const;

    // Sample index of a converter that samples this signal at the given time: the code with
    // its noise, which depends on the noise key and the index only.
    int codeAt(double seconds, quint64 noiseKey, qint64 index) const;
    // Writes count such samples, taken every interval seconds from start with the indexes from
    // firstIndex on, as 16-bit little-endian codes stride bytes apart.
    void fillCodes(double start, double interval, int count, unsigned char* dest, int stride,
                   quint64 noiseKey, qint64 firstIndex) const;

    // A 12-bit conversion of a voltage with the converter's noise.
    static int convert(double volts, quint64 noiseKey, qint64 index);

private:
    enum class Kind { Constant, Periodic, Random, Filtered };
    struct LowPass;

    double shapeAt(double phase) const;
    double randomAt(double seconds) const;
    double lowPassAt(double seconds) const;
    template <typename ShapeFunction>
    void fillPeriodic(ShapeFunction shapeFunction, double start, double interval, int count,
                      unsigned char* dest, int stride, quint64 noiseKey, qint64 firstIndex) const;

    quint64 noiseKey;
    Kind kind = Kind::Constant;
    Shape shape = Shape::Sine;
    double hertz = 0.0;
    double base = 0.0;
    double span = 0.0;
    double duty = 0.5;
    quint64 revisionCount = 0;
    // Shared by the copies that the oscilloscope keeps of a signal's past.
    std::shared_ptr<const LowPass> lowPass;
};

#endif // BOARDSIGNAL_H
