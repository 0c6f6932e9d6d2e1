#include "ResidentMemory.h"

#include "SanitizerBuild.h"

#include <QFile>

#include <unistd.h>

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
    return !SanitizerBuild::AddressSanitizer;
}

} // namespace ResidentMemory
