#ifndef SPECTRUMSCALE_H
#define SPECTRUMSCALE_H

#include <limits>

// How the spectrum view scales and reads its bins: the dB scale, the highest bin and the home
// view's height. The view writes its bins into its graph and passes them here as they stand.
namespace SpectrumScale {

// Power in dB of a linear magnitude, finite for an empty bin.
double toDecibels(double magnitude);
double fromDecibels(double decibels);

// What the bins are shown as: the transform's own magnitude (in dB on request), or the
// amplitude of the signal's component at the bin's frequency, in volts rms or in dBV.
enum class Unit { Magnitude = 0, Vrms = 1, Dbv = 2 };

// The rms volts of a bin of the one-sided spectrum of an N-point transform whose block carried
// weights (the window's, or ones) summing to weightSum: a sine of amplitude A centred on bin k
// has the magnitude A / 2 times that sum in bin k and again in bin N - k, so its rms volts are
// the bin's magnitude times sqrt(2) over the sum. The weight sum holds both the window's
// coherent gain and the number of samples, zero padding left out. Bin 0 (the level) and bin N/2
// have no mirror bin and are not doubled.
struct AmplitudeScale {
    double weightSum = 0.0;
    int transformLength = 0;

    double vrms(int bin, double magnitude) const;
};

// 20 log10 of the rms volts; an empty bin shows at DbvFloor.
double toDbv(double vrms);
constexpr double DbvFloor = -240.0;

struct Peak {
    double maximum = 0.0;
    double minimum = std::numeric_limits<double>::max();
    // -1 while no value rises above zero.
    int index = -1;
};

// The highest of count values, valueAt(k) giving the k-th; a value that sets a new maximum is
// not taken for the minimum. A template so that the view reads the values in its graph's
// points where they are.
// Only values above lowest become the maximum.
template <typename ValueAt> Peak findPeak(int count, ValueAt valueAt, double lowest = 0.0) {
    Peak peak;
    peak.maximum = lowest;
    for (int k = 0; k < count; ++k) {
        const double v = valueAt(k);
        if (v > peak.maximum) {
            peak.maximum = v;
            peak.index = k;
        } else if (v < peak.minimum) {
            peak.minimum = v;
        }
    }
    return peak;
}

struct Range {
    double lower;
    double upper;
};

// The height the home view shows: from 0 on the linear scale; on the dB scale down to the
// lowest bin, but at most a fixed span below the peak.
Range homeRange(const Peak& peak, bool decibels);

} // namespace SpectrumScale

#endif // SPECTRUMSCALE_H
