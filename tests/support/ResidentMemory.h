#ifndef RESIDENTMEMORY_H
#define RESIDENTMEMORY_H

#include <QtGlobal>

// The memory of the test process that sits in RAM (its resident set), for tests that check that
// memory stays flat over many cycles.
namespace ResidentMemory {

qint64 bytes();

// False under AddressSanitizer, which holds freed blocks back in its quarantine and keeps its
// own shadow memory: the resident set then says nothing about leaks, and the sanitizer's leak
// check at exit does that job instead.
bool tellsLeaks();

} // namespace ResidentMemory

#endif // RESIDENTMEMORY_H
