#include "Quantity.h"

#include <QRegularExpression>

#include <cmath>

namespace Quantity {

namespace {

struct Scale {
    const char* suffix;
    double factor;
};

constexpr Scale Prefixes[] = {{"", 1.0},   {"k", 1e3},  {"M", 1e6},
                              {"m", 1e-3}, {"u", 1e-6}, {"n", 1e-9}};
constexpr Scale DurationUnits[] = {{"", 1.0},     {"s", 1.0},    {"ms", 1e-3},
                                   {"min", 60.0}, {"h", 3600.0}, {"us", 1e-6}};

// A number, then letters or a percent sign.
const QRegularExpression& numberAndSuffix() {
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*([A-Za-z%]*)\s*$)"));
    return form;
}

bool split(const QString& text, double* number, QString* suffix) {
    const QRegularExpressionMatch match = numberAndSuffix().match(text);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    *number = match.captured(1).toDouble(&ok);
    *suffix = match.captured(2);
    return ok && std::isfinite(*number);
}

template <std::size_t N>
bool scaleBy(const Scale (&scales)[N], const QString& suffix, double number, double* value) {
    for (const Scale& scale : scales) {
        if (suffix == QLatin1String(scale.suffix)) {
            *value = number * scale.factor;
            return std::isfinite(*value);
        }
    }
    return false;
}

} // namespace

bool parse(const QString& text, const QString& unit, double* value) {
    double number = 0.0;
    QString suffix;
    if (!split(text, &number, &suffix))
        return false;
    if (!unit.isEmpty() && suffix.endsWith(unit))
        suffix.chop(unit.size());
    return scaleBy(Prefixes, suffix, number, value);
}

bool parseDuration(const QString& text, double* seconds) {
    double number = 0.0;
    QString suffix;
    if (!split(text, &number, &suffix))
        return false;
    return scaleBy(DurationUnits, suffix, number, seconds);
}

} // namespace Quantity
