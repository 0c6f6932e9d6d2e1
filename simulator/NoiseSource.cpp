#include "NoiseSource.h"

namespace {

constexpr quint64 GoldenGamma = 0x9E3779B97F4A7C15ULL;
constexpr quint64 FirstMultiplier = 0xBF58476D1CE4E5B9ULL;
constexpr quint64 SecondMultiplier = 0x94D049BB133111EBULL;
constexpr int NoiseFieldBits = 2;
constexpr quint64 NoiseFieldMask = (1u << NoiseFieldBits) - 1;
constexpr int NoiseCentre = 3;
constexpr int FractionBits = 53;
constexpr double FractionScale = 1.0 / double(quint64(1) << FractionBits);

quint64 indexed(quint64 key, qint64 index) {
    return NoiseSource::mix(key + quint64(index) * GoldenGamma);
}

} // namespace

NoiseSource::NoiseSource(quint64 boardSeed) : seed(mix(boardSeed)) {}

quint64 NoiseSource::nextKey() {
    return mix(seed + ++keys * GoldenGamma);
}

int NoiseSource::codeNoise(quint64 key, qint64 index) {
    const quint64 bits = indexed(key, index);
    return int(bits & NoiseFieldMask) + int((bits >> NoiseFieldBits) & NoiseFieldMask) -
           NoiseCentre;
}

double NoiseSource::uniform(quint64 key, qint64 index) {
    return double(indexed(key, index) >> (64 - FractionBits)) * FractionScale;
}

quint64 NoiseSource::mix(quint64 key) {
    quint64 z = key + GoldenGamma;
    z = (z ^ (z >> 30)) * FirstMultiplier;
    z = (z ^ (z >> 27)) * SecondMultiplier;
    return z ^ (z >> 31);
}
