#ifndef ENTEREDNUMBER_H
#define ENTEREDNUMBER_H

#include <QString>

// A number as a user types it into a value field: "2.5", "1k", "2.5M", "500m", "20u" or "20µ",
// optionally followed by the field's unit ("1 kHz", "500 mV"). Infinite and not-a-number text
// is no number: it would pass every range check that compares with it.
namespace EnteredNumber {

struct Parsed {
    bool ok = false;
    double value = 0.0;
    // An SI prefix was typed: the number is in the unit itself, whatever scale the field shows.
    bool prefixed = false;
};

Parsed parse(const QString& text, const QString& unit);

} // namespace EnteredNumber

#endif // ENTEREDNUMBER_H
