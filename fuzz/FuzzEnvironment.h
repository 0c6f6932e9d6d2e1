#ifndef FUZZENVIRONMENT_H
#define FUZZENVIRONMENT_H

#include <QByteArray>

#include <functional>

// What every fuzz target sets up once, from LLVMFuzzerInitialize: a QApplication on the
// offscreen platform (windows are built and drawn as in the program, without a display), and a
// Qt message handler that keeps the program's debug log and Qt's warnings about the garbage it
// is fed out of the fuzzer's output. Fatal messages still abort, so the fuzzer records them.
namespace FuzzEnvironment {

void start(int* argc, char*** argv);

// Runs what a target builds once, before the first input (its windows, and with them a script
// engine whose objects live in memory that the leak checker does not scan), so that none of it is
// ever reported as leaked by an input.
void buildOnce(const std::function<void()>& build);

// What the board sends when every instrument runs: a four-channel capture, a reading of the
// voltmeter, the PWM input and the pulse counter, and the replies the windows read. Fed to the
// windows once before the first input, so that what they set up on their first data (drawing,
// fonts, transforms) does not count against the time of an input.
QByteArray warmUpStream();

// Gives the event loop one turn: timers that are due, queued calls, deferred deletions and the
// painting of the windows that are shown.
void turnEventLoop();

// Ends the run as a crash that the fuzzer records, with the reason on standard error.
[[noreturn]] void fail(const char* reason);

} // namespace FuzzEnvironment

#endif // FUZZENVIRONMENT_H
