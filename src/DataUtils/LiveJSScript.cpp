#include "LiveJSScript.h"

#include "ScriptProblem.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>

namespace {

// Runs the user's function inside a try block, so that whatever it throws (an Error or a plain
// value) comes back marked as thrown instead of looking like a returned value.
const char* const CatcherSource =
    "(function (f, args) {"
    " try { return { thrown: false, value: f.apply(undefined, args) }; }"
    " catch (e) { return { thrown: true, value: e }; } })";
const char* const CatcherFileName = "<script call>";

// Calls the user's function and turns what it returned or threw into plain strings, inside the
// script engine and so under the time limit: a name may be a getter that never returns, a length
// may claim a hundred million rows, a text may be millions of characters long. Gives
// {kind: 1, cells: [name, value, ...], offered, cut} for rows, {kind: 2, line, message, cut} for
// an exception and {kind: 3, type} for a result that is no array.
const char* const RowReaderSource =
    "(function (f, args, maxRows, maxText) {"
    " var cut = false;"
    " function text(v) {"
    "  var s = String(v);"
    "  if (s.length <= maxText) return s;"
    "  cut = true; return s.substring(0, maxText - 1) + '\u2026'; }"
    " function thrown(e) {"
    "  var line = 0;"
    "  try { if (e !== null && typeof e === 'object' && typeof e.lineNumber === 'number')"
    "   line = e.lineNumber; } catch (ignored) {}"
    "  var message;"
    "  try { message = e instanceof Error ? text(e) : 'Error: ' + text(e); }"
    "  catch (ignored) { message = 'Error: (a value without text)'; }"
    "  return { kind: 2, line: line, message: message, cut: cut }; }"
    " var result;"
    " try { result = f.apply(undefined, args); } catch (e) { return thrown(e); }"
    " try {"
    "  if (!Array.isArray(result))"
    "   return { kind: 3, type: result === null ? 'null' : typeof result };"
    "  var offered = Number(result.length);"
    "  var count = Math.min(offered, maxRows);"
    "  var cells = [];"
    "  for (var i = 0; i < count; ++i) {"
    "   var row = result[i];"
    "   var hasFields = row !== null && row !== undefined;"
    "   cells.push(text(hasFields ? row.name : undefined), text(hasFields ? row.value : "
    "undefined));"
    "  }"
    "  return { kind: 1, cells: cells, offered: offered, cut: cut };"
    " } catch (e) { return thrown(e); } })";
const char* const RowReaderFileName = "<script rows>";

// The line and the text of an error that the file threw while it was evaluated, read inside the
// engine and so under the time limit: the error's toString and its properties may be the
// script's own code. Gives {line, message}.
const char* const LoadErrorReaderSource =
    "(function (e, maxText) {"
    " var line = 0;"
    " try { if (typeof e.lineNumber === 'number') line = e.lineNumber; } catch (ignored) {}"
    " var message;"
    " try { message = String(e); } catch (ignored) { message = 'Error: (a value without text)'; }"
    " if (message.length > maxText) message = message.substring(0, maxText - 1) + '\u2026';"
    " return { line: line, message: message }; })";
const char* const LoadErrorReaderFileName = "<script load error>";

} // namespace

LiveJSScript::LiveJSScript(QJSEngine* scriptEngine, QString scriptPath)
    : engine(scriptEngine), path(std::move(scriptPath)), watchdog(scriptEngine, TimeLimit) {
    catcher = engine->evaluate(CatcherSource, CatcherFileName);
    rowReader = engine->evaluate(RowReaderSource, RowReaderFileName);
    loadErrorReader = engine->evaluate(LoadErrorReaderSource, LoadErrorReaderFileName);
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
    const QJSValue packedArguments = packed(arguments);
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

ScriptRows LiveJSScript::callForRows(QList<QJSValue> arguments) {
    ScriptRows rows;
    if (!valid || !function.isCallable()) {
        return rows;
    }
    const QJSValue packedArguments = packed(arguments);
    watchdog.arm();
    const QJSValue outcome = rowReader.call({function, packedArguments, MaximumRows, MaximumText});
    if (watchdog.disarm()) {
        reportInterruption();
        rows.outcome = ScriptRows::Interrupted;
        return rows;
    }
    // Only what the reader built is read from here on: plain objects, numbers and strings.
    if (outcome.isError()) {
        rows.outcome = ScriptRows::Thrown;
        rows.errorText = outcome.toString();
        return rows;
    }
    const int kind = outcome.property(QStringLiteral("kind")).toInt();
    rows.textCut = outcome.property(QStringLiteral("cut")).toBool();
    if (kind == ScriptRows::Thrown) {
        rows.outcome = ScriptRows::Thrown;
        rows.errorLine = outcome.property(QStringLiteral("line")).toInt();
        rows.errorText = outcome.property(QStringLiteral("message")).toString();
    } else if (kind == ScriptRows::Refused) {
        rows.outcome = ScriptRows::Refused;
        rows.refusedType = outcome.property(QStringLiteral("type")).toString();
    } else if (kind == ScriptRows::Rows) {
        rows.outcome = ScriptRows::Rows;
        rows.offered = static_cast<qint64>(outcome.property(QStringLiteral("offered")).toNumber());
        const QJSValue cells = outcome.property(QStringLiteral("cells"));
        const int count = qMin(cells.property(QStringLiteral("length")).toInt(), 2 * MaximumRows);
        for (int i = 0; i + 1 < count; i += 2) {
            rows.rows.append({cells.property(static_cast<quint32>(i)).toString(),
                              cells.property(static_cast<quint32>(i + 1)).toString()});
        }
    }
    return rows;
}

bool LiveJSScript::isValid() const {
    return valid;
}

QString LiveJSScript::problem() const {
    return loadProblem;
}

void LiveJSScript::loadScript() {
    qDebug() << "JS Script refreshed";
    // Editors that save by replacing the file end the watch on the old file.
    watchPath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "File not opened";
        valid = false;
        loadProblem = ScriptProblem::notOpened(path);
    } else {
        // Scripts are UTF-8 whatever the system's locale says.
        const QString source = QString::fromUtf8(file.readAll());
        file.close();
        evaluate(source);
    }
    emit loaded();
}

void LiveJSScript::evaluate(const QString& source) {
    watchdog.arm();
    function = engine->evaluate(source, path, 1);
    if (watchdog.disarm()) {
        function = QJSValue();
        reportInterruption();
        loadProblem = ScriptProblem::interrupted();
        return;
    }
    if (function.isError()) {
        reportLoadError();
        return;
    }
    valid = true;
    // A file that only declares its function loads, but gives nothing to call.
    loadProblem = function.isCallable() ? QString() : ScriptProblem::noFunction();
}

void LiveJSScript::reportLoadError() {
    valid = false;
    watchdog.arm();
    const QJSValue error = loadErrorReader.call({function, MaximumText});
    if (watchdog.disarm()) {
        reportInterruption();
        loadProblem = ScriptProblem::interrupted();
        return;
    }
    const QString text = error.property(QStringLiteral("message")).toString();
    qDebug().noquote() << text;
    loadProblem = ScriptProblem::notLoaded(error.property(QStringLiteral("line")).toInt(), text);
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

QJSValue LiveJSScript::packed(const QList<QJSValue>& arguments) {
    QJSValue array = engine->newArray(static_cast<uint>(arguments.size()));
    for (int i = 0; i < arguments.size(); ++i) {
        array.setProperty(static_cast<quint32>(i), arguments.at(i));
    }
    return array;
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
