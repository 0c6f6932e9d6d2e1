#include "SpectralAnalysis.h"

#include "VectorKernel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int SmallestSize = 1;

// The window's own constants; its period constant is deliberately not the exact 2 pi.
constexpr double HammingBase = 0.54;
constexpr double HammingSwing = 0.46;
constexpr double HammingPeriod = 6.2831852;

constexpr int Re = 0;
constexpr int Im = 1;

void zero(double* values, int from, int to) {
    std::fill(values + from, values + to, 0.0);
}

struct TakeWeighted {
    VECTOR_KERNEL void run(double* input, double* samples, const double* values, double offset,
                           const double* weights, int count) {
        for (int i = 0; i < count; ++i) {
            samples[i] = values[i] - offset;
            input[i] = samples[i] * weights[i];
        }
    }
};

struct Take {
    VECTOR_KERNEL void run(double* input, double* samples, const double* values, double offset,
                           int count) {
        for (int i = 0; i < count; ++i) {
            samples[i] = values[i] - offset;
            input[i] = samples[i];
        }
    }
};

struct LoadWeighted {
    VECTOR_KERNEL void run(double* input, const double* samples, const double* weights, int count) {
        for (int i = 0; i < count; ++i) {
            input[i] = samples[i] * weights[i];
        }
    }
};

struct Load {
    VECTOR_KERNEL void run(double* input, const double* samples, int count) {
        for (int i = 0; i < count; ++i) {
            input[i] = samples[i];
        }
    }
};

struct Absolute {
    VECTOR_KERNEL void run(double* magnitudes, const fftw_complex* bins, int count) {
        for (int k = 0; k < count; ++k) {
            magnitudes[k] = std::sqrt(bins[k][Re] * bins[k][Re] + bins[k][Im] * bins[k][Im]);
        }
    }
};

void takeWeighted(double* input, double* samples, const double* values, double offset,
                  const double* weights, int count) {
    runVectorised<TakeWeighted>(input, samples, values, offset, weights, count);
}

void take(double* input, double* samples, const double* values, double offset, int count) {
    runVectorised<Take>(input, samples, values, offset, count);
}

void loadWeighted(double* input, const double* samples, const double* weights, int count) {
    runVectorised<LoadWeighted>(input, samples, weights, count);
}

void load(double* input, const double* samples, int count) {
    runVectorised<Load>(input, samples, count);
}

void absolute(double* magnitudes, const fftw_complex* bins, int count) {
    runVectorised<Absolute>(magnitudes, bins, count);
}

// Bins 0 ... n/2 of a real block's transform; the others are their mirror images.
int independentBins(int size) {
    return size / 2 + 1;
}

} // namespace

SpectralAnalysis::SpectralAnalysis(int length) : size(std::max(length, SmallestSize)) {
    samples.reset(fftw_alloc_real(static_cast<size_t>(size)));
    zero(samples.get(), 0, size);
    allocateTransform();
}

SpectralAnalysis::~SpectralAnalysis() = default;

void SpectralAnalysis::allocateTransform() {
    const auto length = static_cast<size_t>(size);
    plan.reset();
    buffer.reset(fftw_alloc_complex(length));
    magnitudes.reset(fftw_alloc_real(length));
    zero(magnitudes.get(), 0, size);
    windowCoefficients.reset(fftw_alloc_real(length));
    windowLength = 0;
    plan.reset(fftw_plan_dft_r2c_1d(size, input(), buffer.get(), FFTW_ESTIMATE));
}

// The block's real values go into the same array that then holds the transform: the complex
// array has room for the n/2 + 1 bins and the n real values of an in-place transform alike.
double* SpectralAnalysis::input() {
    return reinterpret_cast<double*>(buffer.get());
}

const double* SpectralAnalysis::compute(const double* values, int count, double offset) {
    const int taken = values ? std::clamp(count, 0, size) : 0;
    // Everything behind validCount is already zero.
    if (validCount > taken) {
        zero(samples.get(), taken, validCount);
    }
    validCount = taken;
    // The block is kept and loaded into the transform in one pass.
    if (windowApplies()) {
        prepareWindow();
        takeWeighted(input(), samples.get(), values, offset, windowCoefficients.get(), taken);
        appliedWeightSum = windowSum;
    } else {
        take(input(), samples.get(), values, offset, taken);
        appliedWeightSum = taken;
    }
    load(input() + taken, samples.get() + taken, size - taken);
    return transform();
}

const double* SpectralAnalysis::recompute() {
    const int weighted = windowApplies() ? validCount : 0;
    appliedWeightSum = validCount;
    if (weighted > 0) {
        prepareWindow();
        appliedWeightSum = windowSum;
    }
    loadWeighted(input(), samples.get(), windowCoefficients.get(), weighted);
    load(input() + weighted, samples.get() + weighted, size - weighted);
    return transform();
}

// A single sample has no window span (the formula would divide by zero); it stays unweighted.
bool SpectralAnalysis::windowApplies() const {
    return window && validCount > 1;
}

// The block is real, so its transform is conjugate-symmetric: X[n - k] is the conjugate of X[k].
// A real-input transform computes bins 0 ... n/2 only, in about half the time of the complex
// transform of the same block, with the same magnitudes to rounding; the upper half of the
// two-sided result is filled in from them.
const double* SpectralAnalysis::transform() {
    fftw_execute(plan.get());
    const int computed = independentBins(size);
    double* result = magnitudes.get();
    absolute(result, buffer.get(), computed);
    std::reverse_copy(result + 1, result + size - computed + 1, result + computed);
    return result;
}

void SpectralAnalysis::prepareWindow() {
    if (windowLength == validCount) {
        return;
    }
    const int span = validCount - 1;
    windowSum = 0.0;
    for (int i = 0; i < validCount; ++i) {
        windowCoefficients[i] = HammingBase - HammingSwing * std::cos(HammingPeriod * i / span);
        windowSum += windowCoefficients[i];
    }
    windowLength = validCount;
}

double SpectralAnalysis::weightSum() const {
    return appliedWeightSum;
}

void SpectralAnalysis::enableWindow(bool enable) {
    window = enable;
}

void SpectralAnalysis::resize(int newSize) {
    newSize = std::max(newSize, SmallestSize);
    if (newSize == size) {
        return;
    }
    RealArray kept(fftw_alloc_real(static_cast<size_t>(newSize)));
    const int retained = std::min(size, newSize);
    std::copy(samples.get(), samples.get() + retained, kept.get());
    zero(kept.get(), retained, newSize);
    validCount = std::min(validCount, newSize);

    samples = std::move(kept);
    size = newSize;
    allocateTransform();
}
