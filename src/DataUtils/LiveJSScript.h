#ifndef LIVEJSSCRIPT_H
#define LIVEJSSCRIPT_H

#include "ScriptWatchdog.h"

#include <QFileSystemWatcher>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>

class QJSEngine;

// A user's script file: evaluated in the given engine, evaluated again whenever the file is
// saved, and called with each capture. The file evaluates to the function that is called.
class LiveJSScript : public QObject {
    Q_OBJECT
public:
    LiveJSScript(QJSEngine* engine, QString path);
    ~LiveJSScript() override;

    // The function's result; an undefined value when the script is not valid. An exception is
    // returned as an error value, whatever was thrown.
    QJSValue call(QList<QJSValue> arguments);
    bool isValid() const;

    // A run of the script (a load or a call) that lasts longer is interrupted.
    static constexpr std::chrono::milliseconds TimeLimit{1000};

protected slots:
    void loadScript();

private slots:
    void directoryChanged();

private:
    void watchPath();
    QJSValue thrownAsError(const QJSValue& thrown);
    void reportInterruption();

    QJSEngine* engine;
    QFileSystemWatcher watcher;
    QJSValue function;
    QJSValue catcher;
    QString path;
    bool valid = false;
    ScriptWatchdog watchdog;
};

#endif // LIVEJSSCRIPT_H
