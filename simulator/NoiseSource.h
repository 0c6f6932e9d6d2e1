#ifndef NOISESOURCE_H
#define NOISESOURCE_H

#include <QtGlobal>

// The board's reproducible randomness: a small, fast generator seeded once, so that two boards
// with the same seed and the same commands at the same times send the same bytes.
class NoiseSource {
public:
    explicit NoiseSource(quint64 seed);

    quint64 next();
    // Converter noise in whole codes: a narrow, centred distribution of -3 … +3.
    int nextCodeNoise();

    // A well-mixed 64-bit value of a key, for noise that must be a function of time.
    static quint64 mix(quint64 key);
    // The value of mix(key) as a fraction in [0, 1).
    static double uniform(quint64 key);

private:
    quint64 state;
};

#endif // NOISESOURCE_H
