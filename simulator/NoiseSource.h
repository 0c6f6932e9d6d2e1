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

    // Converter noise in whole codes: a narrow, centred distribution of -3 … +3.
    static int codeNoise(quint64 key, qint64 index);
    // A fraction in [0, 1), for signals that are noise themselves.
    static double uniform(quint64 key, qint64 index);
    // A well-mixed 64-bit value of a key.
    static quint64 mix(quint64 key);

private:
    quint64 seed;
    quint64 keys = 0;
};

#endif // NOISESOURCE_H
