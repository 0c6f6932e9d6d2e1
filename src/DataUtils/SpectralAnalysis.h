#ifndef SPECTRALANALYSIS_H
#define SPECTRALANALYSIS_H

#include <fftw3.h>

#include <memory>
#include <type_traits>

// Magnitudes of the unnormalised DFT of one block of real samples, optionally Hamming-windowed
// over the samples given. The block is kept so that it can be transformed again after the
// window or the transform length changes. Returned arrays belong to the object: valid until the
// next resize(), their contents replaced by the next compute() or recompute().
class SpectralAnalysis {
public:
    explicit SpectralAnalysis(int length);
    virtual ~SpectralAnalysis();
    SpectralAnalysis(const SpectralAnalysis&) = delete;
    SpectralAnalysis& operator=(const SpectralAnalysis&) = delete;

    // Takes the first `size` values (fewer are zero-padded), less the offset, and transforms them.
    const double* compute(const double* values, int count, double offset);
    const double* recompute();
    void enableWindow(bool enable);
    // Keeps as much of the retained block as fits; does not transform.
    void resize(int newSize);
    // The sum of the weights that the block last transformed carried: the window's over the
    // given samples, or their number without the window. Turns magnitudes into amplitudes.
    double weightSum() const;

private:
    void allocateTransform();
    void prepareWindow();
    bool windowApplies() const;
    const double* transform();
    double* input();

    // FFTW's aligned arrays and its plans are released by FFTW.
    struct ArrayRelease {
        void operator()(void* array) const { fftw_free(array); }
    };
    struct PlanRelease {
        void operator()(fftw_plan released) const { fftw_destroy_plan(released); }
    };
    using RealArray = std::unique_ptr<double[], ArrayRelease>;
    using ComplexArray = std::unique_ptr<fftw_complex[], ArrayRelease>;
    using Plan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, PlanRelease>;

    int size;
    RealArray samples;
    ComplexArray buffer;
    RealArray magnitudes;
    // The window's coefficients for windowLength valid samples, computed once per length.
    RealArray windowCoefficients;
    // Made on the arrays above and destroyed before them.
    Plan plan;
    int windowLength = 0;
    double windowSum = 0.0;
    double appliedWeightSum = 0.0;
    bool window = true;
    int validCount = 0;
};

#endif // SPECTRALANALYSIS_H
