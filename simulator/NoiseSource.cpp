/*
 * Derives stream keys by mixing the seed with a running count.
 */
#include "NoiseSource.h"

NoiseSource::NoiseSource(quint64 boardSeed) : seed(mix(boardSeed)) {}

quint64 NoiseSource::nextKey() {
    return mix(seed + ++keys * GoldenGamma);
}
