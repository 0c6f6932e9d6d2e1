/*
 * Signals child processes once hasSignallableId() has passed them; a true result tells that the
 * signal was requested, not that the child has already reacted.
 */
#include "ChildSignals.h"

#include <signal.h>

namespace {

bool hasSignallableId(const QProcess& program) {
    return program.state() != QProcess::NotRunning && program.processId() > 0;
}

} // namespace

bool terminateChild(QProcess& program) {
    if (!hasSignallableId(program)) {
        return false;
    }
    program.terminate();
    return true;
}

bool killChild(QProcess& program) {
    if (!hasSignallableId(program)) {
        return false;
    }
    program.kill();
    return true;
}

bool pauseChild(QProcess& program) {
    // QProcess offers no way to halt a child, hence the direct system call.
    return hasSignallableId(program) && ::kill(pid_t(program.processId()), SIGSTOP) == 0;
}

bool resumeChild(QProcess& program) {
    return hasSignallableId(program) && ::kill(pid_t(program.processId()), SIGCONT) == 0;
}
