#ifndef ARGUMENTS_H
#define ARGUMENTS_H

#include <QHash>
#include <QString>
#include <QStringList>

// The command line split into the command, its port and its options, checked against the options
// that the command takes. Options are written --name value or --name=value.
class Arguments {
public:
    // args: the words after the program's name. False with a message for the user when a word
    // is not understood: an unknown command or option, a missing value or port.
    bool parse(const QStringList& args, QString* error);

    QString command;
    // Empty when the simulated board was chosen or the command needs no port.
    QString port;
    bool help = false;
    bool version = false;
    bool json = false;
    bool simulated = false;
    bool deviceText = false;

    bool has(const QString& option) const { return values.contains(option); }
    QString value(const QString& option) const { return values.value(option); }

    // The usage text of --help.
    static QString usage();

private:
    QHash<QString, QString> values;
};

#endif // ARGUMENTS_H
