#ifndef LINKSPEEDSETTING_H
#define LINKSPEEDSETTING_H

#include "LinkSpeed.h"

#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;
class QCoreApplication;

// The simulated board's link speed as the user chooses it, by name ("full", "high" or
// "unpaced", in any case): the command-line option --link-speed of the program that runs the board,
// or else the environment variable KELVRA_LINK_SPEED; full speed when neither names one.
class LinkSpeedSetting {
public:
    static const char* const EnvironmentVariable;

    static QCommandLineOption option();
    // False, leaving speed alone, for a name that is none of the speeds.
    static bool fromName(const QString& name, LinkSpeed* speed);
    static QString nameOf(LinkSpeed speed);
    // The option when given, else the environment; false with a message for the user when the
    // chosen name is unknown.
    static bool choose(const QCommandLineParser& parser, LinkSpeed* speed, QString* error);
    // Reads a program's command line, which offers --help, --version and the option, and
    // chooses; prints what is wrong with the chosen name to standard error and returns false
    // then.
    static bool fromCommandLine(const QCoreApplication& application, const QString& description,
                                LinkSpeed* speed);
};

#endif // LINKSPEEDSETTING_H
