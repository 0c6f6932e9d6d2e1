#ifndef SCRIPTPROBLEM_H
#define SCRIPTPROBLEM_H

#include <QString>

struct ScriptRows;

// What went wrong with the user's script, said in one line for the oscilloscope window. Texts
// that come from the script (an error's message) are cut and put on one line, so that a script
// cannot flood the window.
namespace ScriptProblem {

QString notOpened(const QString& path);
// A syntax error, or an exception while the file runs; line 0 when the error has none.
QString notLoaded(int line, const QString& error);
QString noFunction();
QString interrupted();
// What a call's result says: empty for rows and for no call.
QString ofCall(const ScriptRows& result);
// One line of at most the script's text limit.
QString oneLine(const QString& text);

} // namespace ScriptProblem

#endif // SCRIPTPROBLEM_H
