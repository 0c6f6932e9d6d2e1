#ifndef DEBUGLOG_H
#define DEBUGLOG_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records the Qt debug log for the lifetime of the object (one at a time), so that tests can
// wait for lines written from event handlers.
class DebugLog {
public:
    DebugLog();
    ~DebugLog();
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    QStringList lines() const;
    // Lines that contain the text.
    int count(const QString& text) const;
    void clear();

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message);
};

#endif // DEBUGLOG_H
