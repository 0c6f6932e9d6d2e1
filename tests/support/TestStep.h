#ifndef TESTSTEP_H
#define TESTSTEP_H

#include <QTest>

// Checking helpers return early on failure; this ends the calling test function too.
#define STEP(call)                                                                                 \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

#endif // TESTSTEP_H
