#ifndef CHILDSIGNALS_H
#define CHILDSIGNALS_H

#include <QProcess>

// Ends a program that a test started, with SIGTERM (terminateChild) or SIGKILL (killChild).
// Under emulation QProcess has been seen reporting a program as running while holding no valid
// process id; a signal to id 0 reaches the whole process group, and to id -1 every process the
// user may signal, so neither sends anything unless the id is a positive one. False, sending
// nothing, if the program is not running or its id is not positive.
bool terminateChild(QProcess& program);
bool killChild(QProcess& program);
// Halts a program where it stands (SIGSTOP), as a board whose firmware hangs, and lets it go
// on (SIGCONT); the same guard.
bool pauseChild(QProcess& program);
bool resumeChild(QProcess& program);

#endif // CHILDSIGNALS_H
