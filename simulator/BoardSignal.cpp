#include "BoardSignal.h"

#include "BoardHardware.h"
#include "NoiseSource.h"

#include <QtMath>

#include <cmath>

namespace {

constexpr double HalfPeriod = 0.5;
constexpr double TwoPi = 2.0 * M_PI;

// Mains hum as a cheap transformer-fed circuit shows it: the fundamental with its third and
// fifth harmonics, kept inside 0 … 1.
constexpr double MainsCentre = 0.5;
constexpr double MainsScale = 0.4;
constexpr double MainsThird = 0.3;
constexpr double MainsFifth = 0.15;

double sineShape(double phase) {
    return HalfPeriod + HalfPeriod * std::sin(TwoPi * phase);
}

double mainsShape(double phase) {
    const double angle = TwoPi * phase;
    return MainsCentre + MainsScale * (std::sin(angle) + MainsThird * std::sin(3.0 * angle) +
                                       MainsFifth * std::sin(5.0 * angle));
}

double fraction(double value) {
    return value - std::floor(value);
}

void storeCode(unsigned char* dest, int code) {
    dest[0] = static_cast<unsigned char>(code & 0xFF);
    dest[1] = static_cast<unsigned char>(code >> 8);
}

int noisyCode(double volts, quint64 key, qint64 index) {
    const int code = int(volts * BoardHardware::CodesPerVolt) + NoiseSource::codeNoise(key, index);
    return qBound(0, code, BoardHardware::MaxCode);
}

} // namespace

BoardSignal::BoardSignal(quint64 key) : noiseKey(key) {}

void BoardSignal::setConstant(double volts) {
    kind = Kind::Constant;
    base = clamped(volts);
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

double BoardSignal::volts(double seconds) const {
    switch (kind) {
    case Kind::Constant:
        return base;
    case Kind::Random:
        return randomAt(seconds);
    case Kind::Periodic:
        break;
    }
    return voltsAtPhase(fraction(seconds * hertz));
}

double BoardSignal::voltsAtPhase(double phase) const {
    if (kind == Kind::Constant)
        return base;
    return clamped(base + span * shapeAt(phase));
}

bool BoardSignal::isPeriodic() const {
    return kind == Kind::Periodic;
}

bool BoardSignal::isRandom() const {
    return kind == Kind::Random;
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
        return sineShape(phase);
    case Shape::Triangle:
        return phase < HalfPeriod ? 2.0 * phase : 2.0 - 2.0 * phase;
    case Shape::Square:
        return phase < HalfPeriod ? 1.0 : 0.0;
    case Shape::Saw:
        return phase;
    case Shape::Pulse:
        return phase < duty ? 1.0 : 0.0;
    case Shape::Mains:
        return mainsShape(phase);
    case Shape::Noise:
        break;
    }
    return 0.0;
}

double BoardSignal::clamped(double volts) const {
    return qBound(0.0, volts, BoardHardware::FullScaleVolts);
}

double BoardSignal::randomAt(double seconds) const {
    const auto tick = quint64(std::floor(seconds * BoardHardware::GeneratorUpdateHertz));
    return clamped(base + span * NoiseSource::uniform(noiseKey, qint64(tick)));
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
    double phase = fraction(start * hertz);
    const double step = fraction(interval * hertz);
    for (int i = 0; i < count; ++i, dest += stride) {
        storeCode(dest,
                  noisyCode(clamped(base + span * shapeFunction(phase)), key, firstIndex + i));
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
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
    switch (shape) {
    case Shape::Sine:
        fillPeriodic(sineShape, start, interval, count, dest, stride, key, firstIndex);
        break;
    case Shape::Mains:
        fillPeriodic(mainsShape, start, interval, count, dest, stride, key, firstIndex);
        break;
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
