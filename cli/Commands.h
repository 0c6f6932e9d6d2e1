#ifndef COMMANDS_H
#define COMMANDS_H

#include <QString>

class Arguments;
class Output;
class StopRequest;

// Runs the command that the arguments name and returns the program's exit code; a failure
// leaves its one-line message in error.
int runCommand(const Arguments& arguments, Output& output, StopRequest& stop, QString* error);

#endif // COMMANDS_H
