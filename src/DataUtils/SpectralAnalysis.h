#ifndef SPECTRALANALYSIS_H
#define SPECTRALANALYSIS_H

#include <fftw3.h>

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

private:
    void allocateTransform();
    void releaseTransform();
    void prepareWindow();
    bool windowApplies() const;
    const double* transform();

    int size;
    fftw_plan plan = nullptr;
    double* samples = nullptr;
    fftw_complex* buffer = nullptr;
    double* magnitudes = nullptr;
    // The window's coefficients for windowLength valid samples, computed once per length.
    double* windowCoefficients = nullptr;
    int windowLength = 0;
    bool window = true;
    int validCount = 0;
};

#endif // SPECTRALANALYSIS_H
