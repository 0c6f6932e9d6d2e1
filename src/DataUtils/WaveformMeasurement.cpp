#include "WaveformMeasurement.h"

#include "SignalMeasurement.h"

#include <cmath>
#include <cstring>

namespace {

// Three rising crossings span the two full periods that a frequency needs.
constexpr int MinimumCrossings = 3;
// The searches test this many samples at once: a run between two crossings is scanned without a
// branch per sample.
constexpr int SearchBlock = 16;

// Two samples side by side, the vector width that every x86-64 processor has, so that a pair is
// compared in one instruction without building for several instruction sets. A comparison gives
// a mask of all ones where it holds.
typedef double SamplePair __attribute__((vector_size(2 * sizeof(double))));
typedef long long PairMask __attribute__((vector_size(2 * sizeof(long long))));

template <bool Above> bool beyond(double sample, double level) {
    return Above ? sample > level : sample < level;
}

template <bool Above> bool anyBeyond(const double* block, double level) {
    const SamplePair threshold = {level, level};
    PairMask hits = {0, 0};
    for (int j = 0; j < SearchBlock; j += 2) {
        SamplePair pair;
        std::memcpy(&pair, block + j, sizeof pair);
        hits |= Above ? PairMask(pair > threshold) : PairMask(pair < threshold);
    }
    return (hits[0] | hits[1]) != 0;
}

// Index of the first sample from `from` on that lies above the level (below it, for Above
// false), or count.
template <bool Above> int firstBeyond(const double* samples, int from, int count, double level) {
    int i = from;
    while (i + SearchBlock <= count && !anyBeyond<Above>(samples + i, level)) {
        i += SearchBlock;
    }
    for (; i < count; ++i) {
        if (beyond<Above>(samples[i], level)) {
            return i;
        }
    }
    return count;
}

// The rising crossings of the mid level, in samples: first, last and how many.
struct Crossings {
    double first = 0.0;
    double last = 0.0;
    int count = 0;
};

// A crossing is counted once the signal, having been below the low threshold, rises above the
// high one; it is placed where the signal last passed the mid level on that way up.
Crossings risingCrossings(const double* samples, int count, double low, double mid, double high) {
    Crossings crossings;
    int i = firstBeyond<false>(samples, 0, count, low);
    while (i < count) {
        const int above = firstBeyond<true>(samples, i, count, high);
        if (above == count) {
            break;
        }
        // Sample i lies below the low threshold, so the walk back stops at i at the latest.
        int below = above - 1;
        while (samples[below] >= mid) {
            --below;
        }
        const double a = samples[below];
        const double b = samples[below + 1];
        const double crossing = below + (mid - a) / (b - a);
        if (crossings.count == 0) {
            crossings.first = crossing;
        }
        crossings.last = crossing;
        ++crossings.count;
        i = firstBeyond<false>(samples, above, count, low);
    }
    return crossings;
}

} // namespace

void WaveformMeasurement::setMinimumSwing(double volts) {
    minimumSwing = volts;
}

bool WaveformMeasurement::hasFrequency() const {
    return !std::isnan(frequency);
}

void WaveformMeasurement::input(const double* samples, int count,
                                const SignalMeasurement& statistics, double offset,
                                double sampleRate) {
    frequency = period = peakToPeak = rms = NotMeasured;
    if (!samples || count <= 0) {
        return;
    }
    peakToPeak = statistics.max - statistics.min;
    // The mean square is the squared mean plus the variance about it.
    rms = std::hypot(statistics.average - offset, statistics.noise);
    if (!(peakToPeak > 0.0) || peakToPeak < minimumSwing || !(sampleRate > 0.0)) {
        return;
    }

    const double mid = (statistics.max + statistics.min) / 2.0;
    const double band = peakToPeak * Hysteresis;
    const Crossings crossings = risingCrossings(samples, count, mid - band, mid, mid + band);
    if (crossings.count < MinimumCrossings) {
        return;
    }
    const double periodSamples = (crossings.last - crossings.first) / (crossings.count - 1);
    period = periodSamples / sampleRate;
    frequency = sampleRate / periodSamples;
}
