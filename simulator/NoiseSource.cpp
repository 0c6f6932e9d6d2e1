#include "NoiseSource.h"

namespace {

constexpr quint64 GoldenGamma = 0x9E3779B97F4A7C15ULL;
constexpr quint64 XorshiftMultiplier = 0x2545F4914F6CDD1DULL;
constexpr int NoiseFieldBits = 2;
constexpr quint64 NoiseFieldMask = (1u << NoiseFieldBits) - 1;
constexpr int NoiseCentre = 3;
constexpr int FractionBits = 53;
constexpr double FractionScale = 1.0 / double(quint64(1) << FractionBits);

} // namespace

// A state of 0 would stay 0 for ever; mixing the seed first makes every seed usable.
NoiseSource::NoiseSource(quint64 seed) : state(mix(seed) | 1) {}

quint64 NoiseSource::next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * XorshiftMultiplier;
}

int NoiseSource::nextCodeNoise() {
    const quint64 bits = next() >> 32;
    return int(bits & NoiseFieldMask) + int((bits >> NoiseFieldBits) & NoiseFieldMask) -
           NoiseCentre;
}

quint64 NoiseSource::mix(quint64 key) {
    quint64 z = key + GoldenGamma;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double NoiseSource::uniform(quint64 key) {
    return double(mix(key) >> (64 - FractionBits)) * FractionScale;
}
