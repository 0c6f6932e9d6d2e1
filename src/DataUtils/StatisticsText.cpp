/*
 * Fills captions with measured numbers through QString::arg. Where dashes are passed in, NaN
 * returns them before any formatting. prefixed() lets DataConverter choose the scale and leaves
 * the writing to scaledWithPrefix(), so both share one notation.
 */
#include "StatisticsText.h"

#include "DataConverter.h"

#include <cmath>

namespace StatisticsText {

namespace {

constexpr int VoltsFieldWidth = 7;
constexpr int VoltsDecimals = 4;
constexpr int PrefixedDigits = 6;
constexpr double FractionToPercent = 100.0;
constexpr int PercentFieldWidth = 5;
constexpr int PercentDecimals = 1;

} // namespace

QString volts(const QString& caption, double value) {
    // The width is a minimum: -12.3456 takes 8 characters and is not cut.
    return caption.arg(value, VoltsFieldWidth, 'f', VoltsDecimals);
}

QString prefixed(const QString& caption, const QString& dashes, double value) {
    if (std::isnan(value)) {
        return dashes;
    }
    double scaled = 0.0;
    const char* prefix = DataConverter::getUnitPrefix(value, &scaled);
    return scaledWithPrefix(caption, scaled, prefix);
}

QString percent(const QString& caption, const QString& dashes, double fraction) {
    if (std::isnan(fraction)) {
        return dashes;
    }
    return caption.arg(fraction * FractionToPercent, PercentFieldWidth, 'f', PercentDecimals);
}

QString scaledWithPrefix(const QString& caption, double scaled, const char* prefix) {
    // The first arg() fills the lowest-numbered place, %1, so the prefix lands in %2.
    return caption.arg(scaled, 0, 'g', PrefixedDigits).arg(QString::fromLatin1(prefix));
}

} // namespace StatisticsText
