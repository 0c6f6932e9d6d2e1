#ifndef SPECTRUMSCALE_H
#define SPECTRUMSCALE_H

#include <limits>

// How the spectrum view scales and reads its bins: the dB scale, the highest bin and the home
// view's height. The view writes its bins into its graph and passes them here as they stand.
namespace SpectrumScale {

// Power in dB of a linear magnitude, finite for an empty bin.
double toDecibels(double magnitude);
double fromDecibels(double decibels);

struct Peak {
    double maximum = 0.0;
    double minimum = std::numeric_limits<double>::max();
    // -1 while no value rises above zero.
    int index = -1;
};

// The highest of count values, valueAt(k) giving the k-th; a value that sets a new maximum is
// not taken for the minimum. A template so that the view reads the values in its graph's
// points where they are.
template <typename ValueAt> Peak findPeak(int count, ValueAt valueAt) {
    Peak peak;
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
