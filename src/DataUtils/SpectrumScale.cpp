#include "SpectrumScale.h"

#include <algorithm>
#include <cmath>

namespace SpectrumScale {

namespace {

// The dB view reaches at most this far below the peak.
constexpr double DecibelSpan = 100.0;
// Keeps the logarithm of an empty bin finite.
constexpr double DecibelFloor = 0.01;
// A component's rms volts are its peak volts over the square root of two; a bin holds half of
// the peak volts, the other half lying in its mirror bin.
const double MirroredRms = std::sqrt(2.0);
// DbvFloor in volts.
constexpr double DbvFloorVolts = 1e-12;

} // namespace

double toDecibels(double magnitude) {
    return 10.0 * std::log10(DecibelFloor + magnitude);
}

double fromDecibels(double decibels) {
    return std::pow(10.0, 0.1 * decibels) - DecibelFloor;
}

double AmplitudeScale::vrms(int bin, double magnitude) const {
    if (weightSum <= 0.0)
        return 0.0;
    const bool unmirrored = bin == 0 || 2 * bin == transformLength;
    return (unmirrored ? magnitude : MirroredRms * magnitude) / weightSum;
}

double toDbv(double vrms) {
    return 20.0 * std::log10(std::max(vrms, DbvFloorVolts));
}

Range homeRange(const Peak& peak, bool decibels) {
    if (decibels)
        return {std::max(peak.maximum - DecibelSpan, peak.minimum), peak.maximum};
    return {0.0, peak.maximum};
}

} // namespace SpectrumScale
