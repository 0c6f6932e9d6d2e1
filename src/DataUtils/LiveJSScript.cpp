#include "LiveJSScript.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QTextStream>

namespace {

// Runs the user's function inside a try block, so that whatever it throws (an Error or a plain
// value) comes back marked as thrown instead of looking like a returned value.
const char* const CatcherSource =
    "(function (f, args) {"
    " try { return { thrown: false, value: f.apply(undefined, args) }; }"
    " catch (e) { return { thrown: true, value: e }; } })";
const char* const CatcherFileName = "<script call>";

} // namespace

LiveJSScript::LiveJSScript(QJSEngine* scriptEngine, QString scriptPath)
    : engine(scriptEngine), path(std::move(scriptPath)), watchdog(scriptEngine, TimeLimit) {
    catcher = engine->evaluate(CatcherSource, CatcherFileName);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &LiveJSScript::loadScript);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &LiveJSScript::directoryChanged);
    loadScript();
    watchPath();
}

// The watcher goes with the object, and with it the watching.
LiveJSScript::~LiveJSScript() = default;

QJSValue LiveJSScript::call(QList<QJSValue> arguments) {
    if (!valid || !function.isCallable()) {
        return QJSValue();
    }
    QJSValue packedArguments = engine->newArray(static_cast<uint>(arguments.size()));
    for (int i = 0; i < arguments.size(); ++i) {
        packedArguments.setProperty(static_cast<quint32>(i), arguments.at(i));
    }
    watchdog.arm();
    const QJSValue outcome = catcher.call({function, packedArguments});
    if (watchdog.disarm()) {
        reportInterruption();
        return QJSValue();
    }
    if (outcome.isError()) {
        return outcome;
    }
    const QJSValue value = outcome.property("value");
    return outcome.property("thrown").toBool() ? thrownAsError(value) : value;
}

bool LiveJSScript::isValid() const {
    return valid;
}

void LiveJSScript::loadScript() {
    qDebug() << "JS Script refreshed";
    // Editors that save by replacing the file end the watch on the old file.
    watchPath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "File not opened";
        valid = false;
        return;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    const QString source = stream.readAll();
    file.close();

    watchdog.arm();
    function = engine->evaluate(source, path, 1);
    if (watchdog.disarm()) {
        function = QJSValue();
        reportInterruption();
        return;
    }
    if (function.isError()) {
        qDebug().noquote() << function.toString();
        valid = false;
        return;
    }
    valid = true;
}

void LiveJSScript::directoryChanged() {
    // A file that was deleted and written anew is not watched any more: take it up again.
    if (!watcher.files().contains(path) && QFileInfo::exists(path)) {
        loadScript();
    }
}

void LiveJSScript::watchPath() {
    if (!watcher.files().contains(path) && QFileInfo::exists(path)) {
        watcher.addPath(path);
    }
    const QString directory = QFileInfo(path).absolutePath();
    if (!watcher.directories().contains(directory) && QFileInfo::exists(directory)) {
        watcher.addPath(directory);
    }
}

QJSValue LiveJSScript::thrownAsError(const QJSValue& thrown) {
    if (thrown.isError()) {
        return thrown;
    }
    // A thrown plain value carries no line; the error keeps its text.
    return engine->newErrorObject(QJSValue::GenericError, thrown.toString());
}

void LiveJSScript::reportInterruption() {
    qDebug() << "JS Script interrupted: it ran longer than" << TimeLimit.count()
             << "ms; it runs again when its file changes";
    valid = false;
}
