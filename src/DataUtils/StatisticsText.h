#ifndef STATISTICSTEXT_H
#define STATISTICSTEXT_H

#include <QString>

// The oscilloscope's measurements as people read them, in the oscilloscope window's readings
// and on the command line alike. Each caption holds the places for the number (%1) and, for
// values with an SI prefix, the prefix (%2).
namespace StatisticsText {

// Volts in fixed notation, right-aligned in 7 characters with 4 decimals.
QString volts(const QString& caption, double volts);
// A value in its unit with an SI prefix, 6 significant digits; the dashes when it is NaN.
QString prefixed(const QString& caption, const QString& dashes, double value);
// A fraction as a percentage, right-aligned in 5 characters with 1 decimal; the dashes when it
// is NaN.
QString percent(const QString& caption, const QString& dashes, double fraction);
// A number already scaled to its prefix, as prefixed() writes it.
QString scaledWithPrefix(const QString& caption, double scaled, const char* prefix);

} // namespace StatisticsText

#endif // STATISTICSTEXT_H
