#ifndef LIVEJSSCRIPT_H
#define LIVEJSSCRIPT_H

#include "ScriptWatchdog.h"

#include <QFileSystemWatcher>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>

class QJSEngine;

// What one call of the script gave for the oscilloscope's table, read while the script's time
// limit still held and turned into plain text there: a result's getters and conversions are the
// script's own code, which may never return.
struct ScriptRows {
    // The table stays as it is for all but Rows.
    enum Outcome {
        // Not called: no script loaded, or its file gave no function.
        Nothing,
        Rows,
        Thrown,
        // The result is no array.
        Refused,
        // The call ran longer than the time limit.
        Interrupted,
    };
    Outcome outcome = Nothing;
    // Name and value of each row, in order.
    QList<QPair<QString, QString>> rows;
    // Rows the array had; more than rows holds when the array was longer than the table takes.
    qint64 offered = 0;
    // A name or value was longer than a cell takes and was cut.
    bool textCut = false;
    // For Thrown: the line (0 when the thrown value has none) and the error's text.
    int errorLine = 0;
    QString errorText;
    // For Refused: the script engine's name of the result's type ("number", "null", ...).
    QString refusedType;
};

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
    // Calls the function and reads its result as table rows, all under the time limit.
    ScriptRows callForRows(QList<QJSValue> arguments);
    bool isValid() const;
    // What kept the last load from giving a function to call, in a line for the user; empty when
    // it gave one.
    QString problem() const;

    // The most rows a result fills, and the most characters of a name or value shown.
    static constexpr int MaximumRows = 1000;
    static constexpr int MaximumText = 256;

    // A run of the script (a load or a call) that lasts longer is interrupted.
    static constexpr std::chrono::milliseconds TimeLimit{1000};

signals:
    // After each load, whether it succeeded or not.
    void loaded();

protected slots:
    void loadScript();

private slots:
    void directoryChanged();

private:
    void watchPath();
    QJSValue thrownAsError(const QJSValue& thrown);
    QJSValue packed(const QList<QJSValue>& arguments);
    void reportInterruption();
    void evaluate(const QString& source);
    void reportLoadError();

    QJSEngine* engine;
    QFileSystemWatcher watcher;
    QJSValue function;
    QJSValue catcher;
    QJSValue rowReader;
    QJSValue loadErrorReader;
    QString path;
    bool valid = false;
    QString loadProblem;
    ScriptWatchdog watchdog;
};

#endif // LIVEJSSCRIPT_H
