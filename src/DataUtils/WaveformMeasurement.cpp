#include "WaveformMeasurement.h"

#include "InstructionSet.h"
#include "SignalMeasurement.h"
#include "VectorKernel.h"

#include <cmath>
#include <cstring>

#if KELVRA_WIDE_FORMS
#include <immintrin.h>
#endif

namespace {

// Three rising crossings span the two full periods that a frequency needs.
constexpr int MinimumCrossings = 3;
// The portable search tests this many samples at once: a run between two crossings is scanned
// without a branch per sample.
constexpr int SearchBlock = 16;

// Index of the first sample from `from` on that lies above the level (below it, for a search
// downwards), or count. The searches take nearly all of a measurement's time, so each form of
// the instruction set has its own.
typedef int (*Search)(const double* samples, int from, int count, double level);

struct Searches {
    Search above;
    Search below;
};

template <bool Above> bool beyond(double sample, double level) {
    return Above ? sample > level : sample < level;
}

template <bool Above>
int firstBeyondOneByOne(const double* samples, int from, int count, double level) {
    for (int i = from; i < count; ++i) {
        if (beyond<Above>(samples[i], level)) {
            return i;
        }
    }
    return count;
}

// Two samples side by side, the vector width that every x86-64 and every aarch64 processor has,
// so that the baseline form compares a pair in one instruction. The compiler's own vectors keep
// this form portable: it is the reference for the wide forms, and the only one elsewhere. A
// comparison gives a mask of all ones where it holds.
typedef double SamplePair __attribute__((vector_size(2 * sizeof(double))));
typedef long long PairMask __attribute__((vector_size(2 * sizeof(long long))));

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

template <bool Above>
int firstBeyondInPairs(const double* samples, int from, int count, double level) {
    int i = from;
    while (i + SearchBlock <= count && !anyBeyond<Above>(samples + i, level)) {
        i += SearchBlock;
    }
    return firstBeyondOneByOne<Above>(samples, i, count, level);
}

#if KELVRA_WIDE_FORMS
// The wide forms judge a block of eight vectors by its largest sample (its smallest, searching
// downwards), one comparison for the whole block, and look for the exact sample only in the
// block that holds it. A sample that is not a number could hide a larger one from that
// judgement; input() measures no frequency on such a block, so the searches never see one.
constexpr int VectorsPerBlock = 8;

template <bool Above> __attribute__((target("avx2"))) inline __m256d extreme(__m256d a, __m256d b) {
    return Above ? (a > b ? a : b) : (a < b ? a : b);
}

template <bool Above>
__attribute__((target("avx2"))) inline int beyondLanes(__m256d samples, __m256d level) {
    return _mm256_movemask_pd(_mm256_cmp_pd(samples, level, Above ? _CMP_GT_OQ : _CMP_LT_OQ));
}

template <bool Above>
__attribute__((target("avx2"))) int firstBeyondAvx2(const double* samples, int from, int count,
                                                    double level) {
    constexpr int Lanes = 4;
    constexpr int Block = VectorsPerBlock * Lanes;
    const __m256d threshold = _mm256_set1_pd(level);
    int i = from;
    for (; i + Block <= count; i += Block) {
        const double* block = samples + i;
        const __m256d e0 = extreme<Above>(_mm256_loadu_pd(block), _mm256_loadu_pd(block + 4));
        const __m256d e1 = extreme<Above>(_mm256_loadu_pd(block + 8), _mm256_loadu_pd(block + 12));
        const __m256d e2 = extreme<Above>(_mm256_loadu_pd(block + 16), _mm256_loadu_pd(block + 20));
        const __m256d e3 = extreme<Above>(_mm256_loadu_pd(block + 24), _mm256_loadu_pd(block + 28));
        const __m256d blockExtreme = extreme<Above>(extreme<Above>(e0, e1), extreme<Above>(e2, e3));
        if (beyondLanes<Above>(blockExtreme, threshold) == 0) {
            continue;
        }
        for (int j = 0; j < Block; j += Lanes) {
            const int lanes = beyondLanes<Above>(_mm256_loadu_pd(block + j), threshold);
            if (lanes != 0) {
                return i + j + __builtin_ctz(static_cast<unsigned>(lanes));
            }
        }
    }
    return firstBeyondOneByOne<Above>(samples, i, count, level);
}

template <bool Above>
__attribute__((target("avx512f"))) inline __m512d extreme(__m512d a, __m512d b) {
    return Above ? (a > b ? a : b) : (a < b ? a : b);
}

template <bool Above>
__attribute__((target("avx512f"))) inline unsigned beyondLanes(__m512d samples, __m512d level) {
    return _mm512_cmp_pd_mask(samples, level, Above ? _CMP_GT_OQ : _CMP_LT_OQ);
}

template <bool Above>
__attribute__((target("avx512f"))) int firstBeyondAvx512(const double* samples, int from, int count,
                                                         double level) {
    constexpr int Lanes = 8;
    constexpr int Block = VectorsPerBlock * Lanes;
    const __m512d threshold = _mm512_set1_pd(level);
    int i = from;
    for (; i + Block <= count; i += Block) {
        const double* block = samples + i;
        const __m512d e0 = extreme<Above>(_mm512_loadu_pd(block), _mm512_loadu_pd(block + 8));
        const __m512d e1 = extreme<Above>(_mm512_loadu_pd(block + 16), _mm512_loadu_pd(block + 24));
        const __m512d e2 = extreme<Above>(_mm512_loadu_pd(block + 32), _mm512_loadu_pd(block + 40));
        const __m512d e3 = extreme<Above>(_mm512_loadu_pd(block + 48), _mm512_loadu_pd(block + 56));
        const __m512d blockExtreme = extreme<Above>(extreme<Above>(e0, e1), extreme<Above>(e2, e3));
        if (beyondLanes<Above>(blockExtreme, threshold) == 0) {
            continue;
        }
        for (int j = 0; j < Block; j += Lanes) {
            const unsigned lanes = beyondLanes<Above>(_mm512_loadu_pd(block + j), threshold);
            if (lanes != 0) {
                return i + j + __builtin_ctz(lanes);
            }
        }
    }
    return firstBeyondOneByOne<Above>(samples, i, count, level);
}
#endif

Searches searchesInActiveForm() {
#if KELVRA_WIDE_FORMS
    switch (InstructionSet::active()) {
    case InstructionSet::Avx512:
        return {firstBeyondAvx512<true>, firstBeyondAvx512<false>};
    case InstructionSet::Avx2:
        return {firstBeyondAvx2<true>, firstBeyondAvx2<false>};
    case InstructionSet::Baseline:
        break;
    }
#endif
    return {firstBeyondInPairs<true>, firstBeyondInPairs<false>};
}

// The rising crossings of the mid level, in samples: first, last and how many; and how long the
// signal stayed high in the whole periods between the first and the last.
struct Crossings {
    double first = 0.0;
    double last = 0.0;
    int count = 0;
    double highTime = 0.0;
};

// Where the signal passes the mid level between sample `from` and the next, by linear
// interpolation.
double crossingAfter(const double* samples, int from, double mid) {
    const double a = samples[from];
    const double b = samples[from + 1];
    return from + (mid - a) / (b - a);
}

// A crossing is counted once the signal, having been below the low threshold, rises above the
// high one; it is placed where the signal last passed the mid level on that way up. Falling
// crossings are found the same way downwards; the high time of a period runs from its rising
// crossing to its falling one, and counts once the next rising crossing closes the period, so
// that a part period at either end of the block leaves the duty cycle alone.
Crossings risingCrossings(const double* samples, int count, double low, double mid, double high) {
    const Searches search = searchesInActiveForm();
    Crossings crossings;
    double openHighTime = 0.0;
    int i = search.below(samples, 0, count, low);
    while (i < count) {
        const int above = search.above(samples, i, count, high);
        if (above == count) {
            break;
        }
        // Sample i lies below the low threshold, so the walk back stops at i at the latest.
        int below = above - 1;
        while (samples[below] >= mid) {
            --below;
        }
        const double rising = crossingAfter(samples, below, mid);
        if (crossings.count == 0) {
            crossings.first = rising;
        }
        crossings.highTime += openHighTime;
        crossings.last = rising;
        ++crossings.count;
        i = search.below(samples, above, count, low);
        if (i == count) {
            break;
        }
        // Sample `above` lies above the high threshold, so this walk stops there at the latest.
        int stillHigh = i - 1;
        while (samples[stillHigh] <= mid) {
            --stillHigh;
        }
        openHighTime = crossingAfter(samples, stillHigh, mid) - rising;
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
    frequency = period = peakToPeak = rms = dutyCycle = NotMeasured;
    if (!samples || count <= 0) {
        return;
    }
    peakToPeak = statistics.max - statistics.min;
    // The mean square is the squared mean plus the variance about it.
    rms = std::hypot(statistics.average - offset, statistics.noise);
    // The mean sums every sample, so a finite mean vouches that the searches see only numbers.
    if (!(peakToPeak > 0.0) || peakToPeak < minimumSwing || !(sampleRate > 0.0) ||
        !std::isfinite(statistics.average)) {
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
    dutyCycle = crossings.highTime / (crossings.last - crossings.first);
}
