#ifndef QUANTITY_H
#define QUANTITY_H

#include <QString>

// Numbers as a user types them on the command line: an optional SI prefix after the number
// (100k, 1.5M, 250m) and an optional unit that must be the expected one (1kHz, 1.5V, 25%).
namespace Quantity {

// False for text that is no finite number in that form.
bool parse(const QString& text, const QString& unit, double* value);
// A duration in seconds: 60, 60s, 500ms, 2min, 1h.
bool parseDuration(const QString& text, double* seconds);

} // namespace Quantity

#endif // QUANTITY_H
