#include "ResidentMemory.h"

#include <QFile>

#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVRA_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELVRA_ADDRESS_SANITIZER 1
#endif

namespace ResidentMemory {

// The second field of statm is the resident set, in pages.
qint64 bytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

bool tellsLeaks() {
#ifdef KELVRA_ADDRESS_SANITIZER
    return false;
#else
    return true;
#endif
}

} // namespace ResidentMemory
