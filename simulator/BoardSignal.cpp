#include "BoardSignal.h"

#include "BoardHardware.h"
#include "NoiseSource.h"

#include <QtMath>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double HalfPeriod = 0.5;
constexpr double TwoPi = 2.0 * M_PI;

// Mains hum as a cheap transformer-fed circuit shows it: the fundamental with its third and
// fifth harmonics, kept inside 0 … 1.
constexpr double MainsCentre = 0.5;
constexpr double MainsScale = 0.4;
constexpr double MainsThird = 0.3;
constexpr double MainsFifth = 0.15;

double exactSine(double phase) {
    return HalfPeriod + HalfPeriod * std::sin(TwoPi * phase);
}

double exactMains(double phase) {
    const double angle = TwoPi * phase;
    return MainsCentre + MainsScale * (std::sin(angle) + MainsThird * std::sin(3.0 * angle) +
                                       MainsFifth * std::sin(5.0 * angle));
}

// The smooth shapes come from tables, as from a DDS generator's wave memory: linear
// interpolation between 4096 points is far finer than a 12-bit converter resolves, and costs a
// fraction of evaluating the sines for every sample.
constexpr int TablePoints = 4096;
using ShapeTable = std::array<double, TablePoints + 1>;

ShapeTable tabulate(double (*shape)(double)) {
    ShapeTable table;
    for (int i = 0; i < TablePoints; ++i)
        table[size_t(i)] = shape(double(i) / TablePoints);
    table[TablePoints] = table[0];
    return table;
}

double lookUp(const ShapeTable& table, double phase) {
    const double position = phase * TablePoints;
    const int index = qMin(int(position), TablePoints - 1);
    const double below = table[size_t(index)];
    return below + (position - index) * (table[size_t(index) + 1] - below);
}

const ShapeTable& sineTable() {
    static const ShapeTable table = tabulate(exactSine);
    return table;
}

const ShapeTable& mainsTable() {
    static const ShapeTable table = tabulate(exactMains);
    return table;
}

// The output stage and the converters reach no further than the supply.
double clampedVolts(double volts) {
    return qBound(0.0, volts, BoardHardware::FullScaleVolts);
}

double fraction(double value) {
    return value - std::floor(value);
}

constexpr int PhaseFractionBits = 53;
constexpr double PhaseFractionScale = double(quint64(1) << PhaseFractionBits);
constexpr int PhaseDropBits = 64 - PhaseFractionBits;

quint64 toFixedPhase(double phase) {
    return quint64(phase * PhaseFractionScale) << PhaseDropBits;
}

double fromFixedPhase(quint64 phase) {
    return double(qint64(phase >> PhaseDropBits)) / PhaseFractionScale;
}

void storeCode(unsigned char* dest, int code) {
    dest[0] = static_cast<unsigned char>(code & 0xFF);
    dest[1] = static_cast<unsigned char>(code >> 8);
}

int noisyCode(double volts, quint64 key, qint64 index) {
    const int code = int(volts * BoardHardware::CodesPerVolt) + NoiseSource::codeNoise(key, index);
    return qBound(0, code, BoardHardware::MaxCode);
}

// A low-pass of a signal that has no closed form (noise, another low-pass) is stepped through
// the generator's updates in blocks of this many time constants. Each block starts afresh from
// the input at the start of the block before, so that the output is a function of the time
// alone, whatever was asked before; what came before that start has decayed below a tenth of a
// converter code.
constexpr double LowPassMemoryTimeConstants = 10.0;

double interpolated(const std::vector<double>& table, double phase) {
    const int segments = int(table.size()) - 1;
    const double position = phase * segments;
    const int index = qMin(int(position), segments - 1);
    const double below = table[size_t(index)];
    return below + (position - index) * (table[size_t(index) + 1] - below);
}

} // namespace

// What the low-pass makes of its source. For a periodic source, one period of the steady state,
// on the grid of the shape tables: between two grid points the generator's output is a straight
// line (the tables interpolate linearly), and the response of a first-order low-pass to a
// straight line is exact in closed form, so the table is exact at every frequency, far below or
// far above the corner alike.
struct BoardSignal::LowPass {
    BoardSignal source;
    double timeConstant;
    double changeTime;
    // The output's difference from the steady state at the change; it decays with the time
    // constant.
    double transient = 0.0;
    std::vector<double> steadyState;

    // Noise, or a source that settles itself, has no steady state to tabulate.
    bool isStepped() const { return source.kind == Kind::Random || source.kind == Kind::Filtered; }
    double steadyAt(double seconds) const;
    double steppedAt(double seconds) const;
    void tabulate();

    // The stepped output at the start of each update from the anchor on, as far as asked so
    // far: the oscilloscope asks for neighbouring samples, one after the other.
    struct SteppedOutputs {
        double anchor = std::numeric_limits<double>::quiet_NaN();
        std::vector<double> atTick;
    };
    mutable SteppedOutputs stepped;
};

void BoardSignal::LowPass::tabulate() {
    const double segmentSeconds = 1.0 / (source.hertz * TablePoints);
    const double decay = std::exp(-segmentSeconds / timeConstant);
    // τ/h · (1 − e^(−h/τ)), formed without cancellation when a segment is short.
    const double slopeLag =
        -std::expm1(-segmentSeconds / timeConstant) * timeConstant / segmentSeconds;
    std::vector<double> inputs(size_t(TablePoints) + 1);
    for (int j = 0; j <= TablePoints; ++j)
        inputs[size_t(j)] = source.voltsAtPhase(double(j) / TablePoints);
    steadyState.assign(size_t(TablePoints) + 1, 0.0);
    const auto runPeriod = [&](double start) {
        double output = start;
        steadyState[0] = output;
        for (size_t j = 0; j < size_t(TablePoints); ++j) {
            const double from = inputs[j];
            const double to = inputs[j + 1];
            output = to + (output - from) * decay - (to - from) * slopeLag;
            steadyState[j + 1] = output;
        }
        return output;
    };
    // The period maps its start linearly onto its end, end = e^(−T/τ) · start + rest; the
    // steady state is the start that the period leads back to.
    const double rest = runPeriod(0.0);
    const double periodSeconds = 1.0 / source.hertz;
    runPeriod(rest / -std::expm1(-periodSeconds / timeConstant));
}

double BoardSignal::LowPass::steadyAt(double seconds) const {
    if (source.kind == Kind::Periodic)
        return interpolated(steadyState, fraction(seconds * source.hertz));
    return source.volts(seconds);
}

// The source holds each value for one generator update; the low-pass follows each step exactly.
double BoardSignal::LowPass::steppedAt(double seconds) const {
    const double tickSeconds = 1.0 / BoardHardware::GeneratorUpdateHertz;
    const double tick = std::floor(seconds * BoardHardware::GeneratorUpdateHertz);
    const double block = std::ceil(LowPassMemoryTimeConstants * timeConstant / tickSeconds);
    const double anchor = (std::floor(tick / block) - 1.0) * block;
    if (stepped.anchor != anchor) {
        stepped.anchor = anchor;
        stepped.atTick.assign(1, source.volts(anchor * tickSeconds));
    }
    const double decay = std::exp(-tickSeconds / timeConstant);
    const auto wanted = size_t(tick - anchor);
    for (size_t done = stepped.atTick.size() - 1; done < wanted; ++done) {
        const double input = source.volts((anchor + double(done)) * tickSeconds);
        stepped.atTick.push_back(input + (stepped.atTick.back() - input) * decay);
    }
    const double input = source.volts(tick * tickSeconds);
    const double partial = seconds - tick * tickSeconds;
    return input + (stepped.atTick[wanted] - input) * std::exp(-partial / timeConstant);
}

BoardSignal::BoardSignal(quint64 key) : noiseKey(key) {}

void BoardSignal::setConstant(double volts) {
    kind = Kind::Constant;
    lowPass.reset();
    base = clampedVolts(volts);
    span = 0.0;
    hertz = 0.0;
    ++revisionCount;
}

void BoardSignal::setWaveform(Shape newShape, double newHertz, double baseVolts, double spanVolts,
                              double newDuty) {
    shape = newShape;
    base = baseVolts;
    span = spanVolts;
    duty = newDuty;
    hertz = newHertz;
    lowPass.reset();
    ++revisionCount;
    if (shape == Shape::Noise) {
        kind = Kind::Random;
        return;
    }
    kind = Kind::Periodic;
    // A shape that does not advance holds the value it starts with.
    if (!(hertz > 0.0))
        setConstant(voltsAtPhase(0.0));
}

void BoardSignal::setLowPass(const BoardSignal& source, double cornerHertz) {
    setLowPass(source, cornerHertz, 0.0, std::numeric_limits<double>::quiet_NaN());
}

void BoardSignal::setLowPass(const BoardSignal& source, double cornerHertz, double changeTime,
                             double voltsThen) {
    auto filter = std::make_shared<LowPass>();
    filter->source = source;
    filter->timeConstant = 1.0 / (TwoPi * cornerHertz);
    filter->changeTime = changeTime;
    if (source.kind == Kind::Periodic)
        filter->tabulate();
    if (!filter->isStepped() && std::isfinite(voltsThen))
        filter->transient = voltsThen - filter->steadyAt(changeTime);
    lowPass = std::move(filter);
    kind = Kind::Filtered;
    shape = source.shape;
    hertz = source.hertz;
    base = source.base;
    span = source.span;
    duty = source.duty;
    ++revisionCount;
}

double BoardSignal::volts(double seconds) const {
    switch (kind) {
    case Kind::Constant:
        return base;
    case Kind::Random:
        return randomAt(seconds);
    case Kind::Filtered:
        return lowPassAt(seconds);
    case Kind::Periodic:
        break;
    }
    return voltsAtPhase(fraction(seconds * hertz));
}

double BoardSignal::voltsAtPhase(double phase) const {
    if (kind == Kind::Constant)
        return base;
    if (kind == Kind::Filtered)
        return lowPass->source.kind == Kind::Periodic ? interpolated(lowPass->steadyState, phase)
                                                      : lowPass->source.voltsAtPhase(phase);
    return clampedVolts(base + span * shapeAt(phase));
}

bool BoardSignal::isPeriodic() const {
    return kind == Kind::Periodic;
}

bool BoardSignal::isRandom() const {
    return kind == Kind::Random;
}

bool BoardSignal::isFiltered() const {
    return kind == Kind::Filtered;
}

double BoardSignal::frequency() const {
    return hertz;
}

quint64 BoardSignal::revision() const {
    return revisionCount;
}

double BoardSignal::shapeAt(double phase) const {
    switch (shape) {
    case Shape::Sine:
        return lookUp(sineTable(), phase);
    case Shape::Triangle:
        return phase < HalfPeriod ? 2.0 * phase : 2.0 - 2.0 * phase;
    case Shape::Square:
        return phase < HalfPeriod ? 1.0 : 0.0;
    case Shape::Saw:
        return phase;
    case Shape::Pulse:
        return phase < duty ? 1.0 : 0.0;
    case Shape::Mains:
        return lookUp(mainsTable(), phase);
    case Shape::Noise:
        break;
    }
    return 0.0;
}

double BoardSignal::randomAt(double seconds) const {
    const auto tick = quint64(std::floor(seconds * BoardHardware::GeneratorUpdateHertz));
    return clampedVolts(base + span * NoiseSource::uniform(noiseKey, qint64(tick)));
}

double BoardSignal::lowPassAt(double seconds) const {
    const LowPass& filter = *lowPass;
    if (filter.isStepped())
        return filter.steppedAt(seconds);
    const double settled = filter.steadyAt(seconds);
    if (filter.transient == 0.0)
        return settled;
    const double elapsed = qMax(0.0, seconds - filter.changeTime);
    return settled + filter.transient * std::exp(-elapsed / filter.timeConstant);
}

int BoardSignal::codeAt(double seconds, quint64 key, qint64 index) const {
    return noisyCode(volts(seconds), key, index);
}

int BoardSignal::convert(double volts, quint64 key, qint64 index) {
    return noisyCode(volts, key, index);
}

// The shape is a template argument so that the per-sample loop carries no dispatch; the phase
// is carried from sample to sample instead of being recomputed from the time.
template <typename ShapeFunction>
void BoardSignal::fillPeriodic(ShapeFunction shapeFunction, double start, double interval,
                               int count, unsigned char* dest, int stride, quint64 key,
                               qint64 firstIndex) const {
    // A 64-bit fixed-point phase wraps at the end of the period by itself, as a DDS phase
    // accumulator does, and leaves the loop no chain of floating-point steps.
    quint64 phase = toFixedPhase(fraction(start * hertz));
    const quint64 step = toFixedPhase(fraction(interval * hertz));
    for (int i = 0; i < count; ++i, dest += stride, phase += step) {
        const double shapeValue = shapeFunction(fromFixedPhase(phase));
        storeCode(dest, noisyCode(clampedVolts(base + span * shapeValue), key, firstIndex + i));
    }
}

void BoardSignal::fillCodes(double start, double interval, int count, unsigned char* dest,
                            int stride, quint64 key, qint64 firstIndex) const {
    if (kind == Kind::Constant) {
        for (int i = 0; i < count; ++i, dest += stride)
            storeCode(dest, noisyCode(base, key, firstIndex + i));
        return;
    }
    if (kind == Kind::Random) {
        for (int i = 0; i < count; ++i, dest += stride)
            storeCode(dest, noisyCode(randomAt(start + i * interval), key, firstIndex + i));
        return;
    }
    if (kind == Kind::Filtered) {
        for (int i = 0; i < count; ++i, dest += stride)
            storeCode(dest, noisyCode(lowPassAt(start + i * interval), key, firstIndex + i));
        return;
    }
    switch (shape) {
    case Shape::Sine:
    case Shape::Mains: {
        const ShapeTable& table = shape == Shape::Sine ? sineTable() : mainsTable();
        fillPeriodic([&table](double p) { return lookUp(table, p); }, start, interval, count, dest,
                     stride, key, firstIndex);
        break;
    }
    case Shape::Pulse: {
        const double high = duty;
        fillPeriodic([high](double p) { return p < high ? 1.0 : 0.0; }, start, interval, count,
                     dest, stride, key, firstIndex);
        break;
    }
    default:
        fillPeriodic([this](double p) { return shapeAt(p); }, start, interval, count, dest, stride,
                     key, firstIndex);
        break;
    }
}
