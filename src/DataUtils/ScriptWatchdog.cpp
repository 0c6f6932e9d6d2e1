/*
 * A worker thread sleeps until a run's deadline and interrupts the engine if the run is still
 * armed. Call arm() before a run and disarm() after it. The mutex guards the flags and deadline
 * shared with watch().
 */
#include "ScriptWatchdog.h"

#include <QJSEngine>

// The thread is the last member declared, so watch() starts with the mutex, condition and flags
// already constructed.
ScriptWatchdog::ScriptWatchdog(QJSEngine* watchedEngine, std::chrono::milliseconds timeLimit)
    : engine(watchedEngine), limit(timeLimit), thread(&ScriptWatchdog::watch, this) {}

ScriptWatchdog::~ScriptWatchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    thread.join();
}

void ScriptWatchdog::arm() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        deadline = std::chrono::steady_clock::now() + limit;
        armed = true;
        fired = false;
    }
    wake.notify_one();
}

bool ScriptWatchdog::disarm() {
    bool interrupted;
    {
        std::lock_guard<std::mutex> lock(mutex);
        armed = false;
        interrupted = fired;
        fired = false;
    }
    // With armed false, watch() cannot interrupt again before the next arm(), so this runs outside
    // the lock.
    if (interrupted) {
        engine->setInterrupted(false);
    }
    return interrupted;
}

void ScriptWatchdog::watch() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        if (!armed || fired) {
            wake.wait(lock);
            continue;
        }
        // The interruption is decided under the lock, so a run that disarms first is never
        // interrupted afterwards.
        if (wake.wait_until(lock, deadline) == std::cv_status::timeout && armed &&
            std::chrono::steady_clock::now() >= deadline) {
            // Sends the loop back to the untimed wait until the next arm().
            fired = true;
            engine->setInterrupted(true);
        }
    }
}
