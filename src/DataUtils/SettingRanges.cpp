/*
 * Holds a typed or loaded number to what a control accepts and reports whether it had to be moved.
 * A value past an end by less than the tolerance passes unchanged.
 */
#include "SettingRanges.h"

#include <algorithm>
#include <cmath>

namespace {

// Numbers beyond this have no single-precision value; they lie outside every range.
constexpr double LargestEntry = 1e30;

} // namespace

float SettingRanges::entered(const SettingRange& range, double v, bool* clamped) {
    const bool representable = std::fabs(v) < LargestEntry;
    // NaN fails the comparison above and is not below zero, so it takes the maximum.
    float value = representable ? float(v) : v < 0.0 ? range.minimum : range.maximum;
    // With a maximum of 16 and a step of 1, 16.05 passes and 16.2 becomes 16.
    const bool outside = !representable || std::max(value - range.maximum, range.minimum - value) >=
                                               EntryTolerance * range.step;
    if (outside)
        value = std::clamp(value, range.minimum, range.maximum);
    *clamped = outside;
    return value;
}

float SettingRanges::Frequency::typed(double hz, bool* clamped) {
    // Negated so that NaN, which fails the comparison, counts as outside.
    const bool outside =
        !(std::max(hz - double(HighestEntry), double(LowestEntry) - hz) < double(EntryTolerance));
    if (outside)
        hz = std::isnan(hz) ? double(LowestEntry)
                            : std::clamp(hz, double(LowestEntry), double(HighestEntry));
    *clamped = outside;
    return float(hz);
}

float SettingRanges::Frequency::settable(double hz, bool* clamped) {
    // 10 MHz passes here; 7 MHz goes on to typed() and becomes 5 MHz.
    if (std::fabs(hz - double(HighestCoarse)) < double(EntryTolerance)) {
        *clamped = false;
        return HighestCoarse;
    }
    return typed(hz, clamped);
}
