/*
 * Peels typed text from the right: first the unit, then at most one SI prefix; what remains must
 * convert as a whole.
 */
#include "EnteredNumber.h"

#include <cmath>

namespace {

struct Prefix {
    QChar symbol;
    double factor;
};

// Case matters: m is 1e-3 but M is 1e6. Micro is listed under two code points that look alike.
const Prefix Prefixes[] = {{QLatin1Char('p'), 1e-12}, {QLatin1Char('n'), 1e-9},
                           {QLatin1Char('u'), 1e-6},  {QChar(0x00B5), 1e-6},
                           {QChar(0x03BC), 1e-6},     {QLatin1Char('m'), 1e-3},
                           {QLatin1Char('k'), 1e3},   {QLatin1Char('K'), 1e3},
                           {QLatin1Char('M'), 1e6},   {QLatin1Char('G'), 1e9}};

// The unit may stand after the number; a field's caption may carry spaces around it.
QString withoutUnit(QString text, const QString& unit) {
    const QString bareUnit = unit.trimmed();
    // Removing the unit first leaves the prefix as last character: "1 kHz" with unit "Hz" becomes
    // "1 k", hence 1000.
    if (!bareUnit.isEmpty() && text.endsWith(bareUnit, Qt::CaseInsensitive))
        text.chop(bareUnit.size());
    return text.trimmed();
}

} // namespace

EnteredNumber::Parsed EnteredNumber::parse(const QString& text, const QString& unit) {
    Parsed parsed;
    QString number = withoutUnit(text.trimmed(), unit);
    double factor = 1.0;
    if (!number.isEmpty()) {
        const QChar last = number.at(number.size() - 1);
        for (const Prefix& prefix : Prefixes) {
            if (last == prefix.symbol) {
                factor = prefix.factor;
                parsed.prefixed = true;
                number = number.left(number.size() - 1).trimmed();
                break;
            }
        }
    }
    bool ok = false;
    const double value = number.toDouble(&ok) * factor;
    // Tested after scaling, because "1e308k" converts but overflows to infinity. The fresh result
    // also drops a prefixed flag already set.
    if (!ok || !std::isfinite(value))
        return Parsed();
    parsed.ok = true;
    parsed.value = value;
    return parsed;
}
