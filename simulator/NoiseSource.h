#ifndef NOISESOURCE_H
#define NOISESOURCE_H

#include <QtGlobal>

// The board's reproducible randomness. Noise is a function of a stream key and a sample index,
// so that the same sample can be looked at twice (by the trigger, then by the capture) and shows
// the same noise; the keys come one after the other from the seed, so that two boards with the
// same seed and the same commands at the same times send the same bytes.
class NoiseSource {
public:
    explicit NoiseSource(quint64 seed);

    // The key of a new stream of samples.
    quint64 nextKey();

    // Converter noise in whole codes: a narrow, centred distribution of -3 … +3. Inline: the
    // board draws it for every sample it converts.
    static int codeNoise(quint64 key, qint64 index) {
        const quint64 bits = indexed(key, index);
        return int(bits & NoiseFieldMask) + int((bits >> NoiseFieldBits) & NoiseFieldMask) -
               NoiseCentre;
    }
    // A fraction in [0, 1), for signals that are noise themselves.
    static double uniform(quint64 key, qint64 index) {
        return double(indexed(key, index) >> (64 - FractionBits)) * FractionScale;
    }
    // A well-mixed 64-bit value of a key.
    static quint64 mix(quint64 key) {
        quint64 z = key + GoldenGamma;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

private:
    static constexpr quint64 GoldenGamma = 0x9E3779B97F4A7C15ULL;
    static constexpr int NoiseFieldBits = 2;
    static constexpr quint64 NoiseFieldMask = (1u << NoiseFieldBits) - 1;
    static constexpr int NoiseCentre = 3;
    static constexpr int FractionBits = 53;
    static constexpr double FractionScale = 1.0 / double(quint64(1) << FractionBits);

    static quint64 indexed(quint64 key, qint64 index) {
        return mix(key + quint64(index) * GoldenGamma);
    }

    quint64 seed;
    quint64 keys = 0;
};

#endif // NOISESOURCE_H
