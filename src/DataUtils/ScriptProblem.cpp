/*
 * Words the ways a script can fail as one translated line: a file that does not open or load, a
 * run cut off, a call that threw or gave the wrong type. ofCall() picks the sentence from a call's
 * outcome and borrows interrupted() for a timeout. Paths, error messages and unlisted type names
 * go through oneLine() before they enter a sentence. Nothing here keeps state between calls.
 */
#include "ScriptProblem.h"

#include "LiveJSScript.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("ScriptProblem", text);
}

// The script engine's type names, as a sentence says them.
QString typeInWords(const QString& type) {
    // The table only marks its words for translation; tr() looks them up at each call, in the
    // language installed by then.
    static const struct {
        const char* type;
        const char* words;
    } names[] = {
        {"undefined", QT_TRANSLATE_NOOP("ScriptProblem", "undefined")},
        {"null", QT_TRANSLATE_NOOP("ScriptProblem", "null")},
        {"number", QT_TRANSLATE_NOOP("ScriptProblem", "a number")},
        {"string", QT_TRANSLATE_NOOP("ScriptProblem", "a string")},
        {"boolean", QT_TRANSLATE_NOOP("ScriptProblem", "a boolean")},
        {"object", QT_TRANSLATE_NOOP("ScriptProblem", "an object")},
        {"function", QT_TRANSLATE_NOOP("ScriptProblem", "a function")},
        {"symbol", QT_TRANSLATE_NOOP("ScriptProblem", "a symbol")},
    };
    for (const auto& name : names) {
        if (type == QLatin1String(name.type)) {
            return tr(name.words);
        }
    }
    // A type missing from the table is shown under its own name.
    return ScriptProblem::oneLine(type);
}

} // namespace

namespace ScriptProblem {

QString notOpened(const QString& path) {
    return tr("The script file cannot be opened: %1").arg(oneLine(path));
}

QString notLoaded(int line, const QString& error) {
    if (line <= 0) {
        return tr("Script not loaded: %1").arg(oneLine(error));
    }
    return tr("Script not loaded, line %1: %2").arg(line).arg(oneLine(error));
}

QString noFunction() {
    return tr("The script file does not end in a function expression: nothing is called.");
}

QString interrupted() {
    // Counted in fractional seconds, so that a limit of 1500 ms would read 1.5 and not 1.
    return tr("Interrupted: the script ran longer than %1 s. It runs again when its file is saved.")
        .arg(std::chrono::duration<double>(LiveJSScript::TimeLimit).count());
}

QString ofCall(const ScriptRows& result) {
    switch (result.outcome) {
    case ScriptRows::Thrown:
        if (result.errorLine <= 0) {
            return tr("Uncaught exception: %1").arg(oneLine(result.errorText));
        }
        return tr("Uncaught exception at line %1: %2")
            .arg(result.errorLine)
            .arg(oneLine(result.errorText));
    case ScriptRows::Refused:
        return tr("The result was %1, not an array of {name, value} objects: the table is "
                  "unchanged.")
            .arg(typeInWords(result.refusedType));
    case ScriptRows::Interrupted:
        return interrupted();
    case ScriptRows::Nothing:
    case ScriptRows::Rows:
        break;
    }
    return QString();
}

QString oneLine(const QString& text) {
    // Line breaks and runs of blanks become single spaces first, so the length is measured on what
    // is shown.
    const QString line = text.simplified();
    if (line.size() <= LiveJSScript::MaximumText) {
        return line;
    }
    // One place is kept for the ellipsis: a cut text is exactly MaximumText long.
    return line.left(LiveJSScript::MaximumText - 1) + QChar(0x2026);
}

} // namespace ScriptProblem
