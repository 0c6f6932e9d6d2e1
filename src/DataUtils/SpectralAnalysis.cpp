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
    VECTOR_KERNEL void run(fftw_complex* buffer, double* samples, const double* values,
                           double offset, const double* weights, int count) {
        for (int i = 0; i < count; ++i) {
            samples[i] = values[i] - offset;
            buffer[i][Re] = samples[i] * weights[i];
            buffer[i][Im] = 0.0;
        }
    }
};

struct Take {
    VECTOR_KERNEL void run(fftw_complex* buffer, double* samples, const double* values,
                           double offset, int count) {
        for (int i = 0; i < count; ++i) {
            samples[i] = values[i] - offset;
            buffer[i][Re] = samples[i];
            buffer[i][Im] = 0.0;
        }
    }
};

struct LoadWeighted {
    VECTOR_KERNEL void run(fftw_complex* buffer, const double* samples, const double* weights,
                           int count) {
        for (int i = 0; i < count; ++i) {
            buffer[i][Re] = samples[i] * weights[i];
            buffer[i][Im] = 0.0;
        }
    }
};

struct Load {
    VECTOR_KERNEL void run(fftw_complex* buffer, const double* samples, int count) {
        for (int i = 0; i < count; ++i) {
            buffer[i][Re] = samples[i];
            buffer[i][Im] = 0.0;
        }
    }
};

struct Absolute {
    VECTOR_KERNEL void run(double* magnitudes, const fftw_complex* buffer, int count) {
        for (int k = 0; k < count; ++k) {
            magnitudes[k] =
                std::sqrt(buffer[k][Re] * buffer[k][Re] + buffer[k][Im] * buffer[k][Im]);
        }
    }
};

void takeWeighted(fftw_complex* buffer, double* samples, const double* values, double offset,
                  const double* weights, int count) {
    runVectorised<TakeWeighted>(buffer, samples, values, offset, weights, count);
}

void take(fftw_complex* buffer, double* samples, const double* values, double offset, int count) {
    runVectorised<Take>(buffer, samples, values, offset, count);
}

void loadWeighted(fftw_complex* buffer, const double* samples, const double* weights, int count) {
    runVectorised<LoadWeighted>(buffer, samples, weights, count);
}

void load(fftw_complex* buffer, const double* samples, int count) {
    runVectorised<Load>(buffer, samples, count);
}

void absolute(double* magnitudes, const fftw_complex* buffer, int count) {
    runVectorised<Absolute>(magnitudes, buffer, count);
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
    plan.reset(fftw_plan_dft_1d(size, buffer.get(), buffer.get(), FFTW_FORWARD, FFTW_ESTIMATE));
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
        takeWeighted(buffer.get(), samples.get(), values, offset, windowCoefficients.get(), taken);
    } else {
        take(buffer.get(), samples.get(), values, offset, taken);
    }
    load(buffer.get() + taken, samples.get() + taken, size - taken);
    return transform();
}

const double* SpectralAnalysis::recompute() {
    const int weighted = windowApplies() ? validCount : 0;
    if (weighted > 0) {
        prepareWindow();
    }
    loadWeighted(buffer.get(), samples.get(), windowCoefficients.get(), weighted);
    load(buffer.get() + weighted, samples.get() + weighted, size - weighted);
    return transform();
}

// A single sample has no window span (the formula would divide by zero); it stays unweighted.
bool SpectralAnalysis::windowApplies() const {
    return window && validCount > 1;
}

const double* SpectralAnalysis::transform() {
    fftw_execute(plan.get());
    absolute(magnitudes.get(), buffer.get(), size);
    return magnitudes.get();
}

void SpectralAnalysis::prepareWindow() {
    if (windowLength == validCount) {
        return;
    }
    const int span = validCount - 1;
    for (int i = 0; i < validCount; ++i) {
        windowCoefficients[i] = HammingBase - HammingSwing * std::cos(HammingPeriod * i / span);
    }
    windowLength = validCount;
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
