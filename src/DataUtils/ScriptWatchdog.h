#ifndef SCRIPTWATCHDOG_H
#define SCRIPTWATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QJSEngine;

// Interrupts a script engine whose run outlasts a time limit. The engine runs scripts on the
// GUI thread, which cannot watch the clock while it is inside a script, so a thread of its own
// waits for the deadline and interrupts the engine from outside.
class ScriptWatchdog {
public:
    ScriptWatchdog(QJSEngine* engine, std::chrono::milliseconds limit);
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    // Starts the clock for one run of the engine.
    void arm();
    // Stops the clock; returns true when the run was interrupted. The engine is then made
    // usable again before this returns.
    bool disarm();

private:
    void watch();

    QJSEngine* engine;
    const std::chrono::milliseconds limit;
    std::mutex mutex;
    std::condition_variable wake;
    std::chrono::steady_clock::time_point deadline;
    bool armed = false;
    bool fired = false;
    bool stopping = false;
    std::thread thread;
};

#endif // SCRIPTWATCHDOG_H
