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

#define COMPARE_EXACT(actual, expected)                                                            \
    do {                                                                                           \
        const double actualValue_ = (actual);                                                      \
        const double expectedValue_ = (expected);                                                  \
        QVERIFY2(sameValue(actualValue_, expectedValue_),                                          \
                 qPrintable(describeValues(actualValue_, expectedValue_)));                        \
    } while (false)

#endif // EXACTCOMPARE_H
