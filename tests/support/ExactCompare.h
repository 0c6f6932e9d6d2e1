#ifndef EXACTCOMPARE_H
#define EXACTCOMPARE_H

#include <QString>
#include <QTest>

#include <cmath>

// QCOMPARE on floating point values is fuzzy; these numbers must match to the last bit
// (NaN matching NaN).
inline bool sameValue(double actual, double expected) {
    return actual == expected || (std::isnan(actual) && std::isnan(expected));
}

inline QString describeValues(double actual, double expected) {
    return QStringLiteral("actual %1, expected %2")
        .arg(actual, 0, 'g', 17)
        .arg(expected, 0, 'g', 17);
}

// The message is built only for a mismatch: tests compare millions of values, and formatting
// each one would cost far more than the comparison.
#define COMPARE_EXACT(actual, expected)                                                            \
    do {                                                                                           \
        const double actualValue_ = (actual);                                                      \
        const double expectedValue_ = (expected);                                                  \
        if (!sameValue(actualValue_, expectedValue_))                                              \
            QFAIL(qPrintable(describeValues(actualValue_, expectedValue_)));                       \
    } while (false)

#endif // EXACTCOMPARE_H
