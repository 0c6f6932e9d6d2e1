#include "SpectrumScale.h"

#include <algorithm>
#include <cmath>

namespace SpectrumScale {

namespace {

// The dB view reaches at most this far below the peak.
constexpr double DecibelSpan = 100.0;
// Keeps the logarithm of an empty bin finite.
constexpr double DecibelFloor = 0.01;

} // namespace

double toDecibels(double magnitude) {
    return 10.0 * std::log10(DecibelFloor + magnitude);
}

double fromDecibels(double decibels) {
    return std::pow(10.0, 0.1 * decibels) - DecibelFloor;
}

Range homeRange(const Peak& peak, bool decibels) {
    if (decibels)
        return {std::max(peak.maximum - DecibelSpan, peak.minimum), peak.maximum};
    return {0.0, peak.maximum};
}

} // namespace SpectrumScale
