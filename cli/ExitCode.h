#ifndef EXITCODE_H
#define EXITCODE_H

// What the program's exit status tells a script. Each failure has its own code, so that a
// script can react to a missing board differently from a mistyped option.
namespace ExitCode {
constexpr int Done = 0;
constexpr int BadArguments = 2;
constexpr int NoSuchPort = 3;
constexpr int NoAnswer = 4;
constexpr int NotOffered = 5;
constexpr int WriteFailed = 6;
// The port went away while the command ran: the board was unplugged or lost its power.
constexpr int PortLost = 7;
// Stopped by Ctrl-C or a termination request before the command was complete; the shells'
// own code for a command ended by SIGINT.
constexpr int Interrupted = 130;
} // namespace ExitCode

#endif // EXITCODE_H
