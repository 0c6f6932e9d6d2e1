/*
 * Installs a process-wide Qt message handler that copies debug messages into a list shared by the
 * whole file and passes messages of every type on to the handler it replaced, which the destructor
 * puts back.
 */
#include "DebugLog.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Qt calls the handler on whichever thread logs, so each access to the list takes this lock.
QMutex recordedMutex;
QStringList recorded;
QtMessageHandler forwardTo = nullptr;

} // namespace

DebugLog::DebugLog() {
    clear();
    forwardTo = qInstallMessageHandler(&DebugLog::record);
}

DebugLog::~DebugLog() {
    qInstallMessageHandler(forwardTo);
}

QStringList DebugLog::lines() const {
    QMutexLocker lock(&recordedMutex);
    return recorded;
}

int DebugLog::count(const QString& text) const {
    QMutexLocker lock(&recordedMutex);
    int matches = 0;
    for (const QString& line : recorded) {
        matches += line.contains(text) ? 1 : 0;
    }
    return matches;
}

void DebugLog::clear() {
    QMutexLocker lock(&recordedMutex);
    recorded.clear();
}

void DebugLog::record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg) {
        QMutexLocker lock(&recordedMutex);
        recorded.append(message);
    }
    if (forwardTo) {
        forwardTo(type, context, message);
    }
}
