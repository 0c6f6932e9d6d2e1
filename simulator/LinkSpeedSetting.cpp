/*
 * Turns a link speed's name into a LinkSpeed and back through one table. A program's start-up goes
 * through fromCommandLine, which parses the arguments and passes the parser to choose; that takes
 * the name from the option or the environment and looks it up with fromName. Nothing is kept
 * between calls: results leave through the pointers, which must not be null.
 */
#include "LinkSpeedSetting.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

struct NamedSpeed {
    LinkSpeed speed;
    const char* name;
};

// Both lookups walk this table, so a speed without a row can't be chosen and has no name. The help
// and error texts spell the names out separately and must be kept in step.
constexpr NamedSpeed Speeds[] = {
    {LinkSpeed::Full, "full"},
    {LinkSpeed::High, "high"},
    {LinkSpeed::Unpaced, "unpaced"},
};

const char* const OptionName = "link-speed";

// An unset variable and an empty one both give an empty string, which choose takes as no choice.
QString environmentValue() {
    return QString::fromLocal8Bit(qgetenv(LinkSpeedSetting::EnvironmentVariable));
}

} // namespace

const char* const LinkSpeedSetting::EnvironmentVariable = "KELVRA_LINK_SPEED";

QCommandLineOption LinkSpeedSetting::option() {
    return QCommandLineOption(
        QString::fromLatin1(OptionName),
        QCoreApplication::translate("LinkSpeedSetting",
                                    "Link speed of the simulated board: full (about 1 MB/s, the "
                                    "default), high (about 40 MB/s) or unpaced."),
        QStringLiteral("speed"));
}

bool LinkSpeedSetting::fromName(const QString& name, LinkSpeed* speed) {
    for (const NamedSpeed& named : Speeds) {
        if (name.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0) {
            *speed = named.speed;
            return true;
        }
    }
    return false;
}

QString LinkSpeedSetting::nameOf(LinkSpeed speed) {
    for (const NamedSpeed& named : Speeds) {
        if (named.speed == speed)
            return QString::fromLatin1(named.name);
    }
    return QString();
}

bool LinkSpeedSetting::choose(const QCommandLineParser& parser, LinkSpeed* speed, QString* error) {
    const bool given = parser.isSet(QString::fromLatin1(OptionName));
    const QString name = given ? parser.value(QString::fromLatin1(OptionName)) : environmentValue();
    // Only an empty environment value means the default: "--link-speed=" counts as given, so its
    // empty name fails the lookup and is reported.
    if (!given && name.isEmpty()) {
        *speed = LinkSpeed::Full;
        return true;
    }
    if (fromName(name, speed))
        return true;
    const QString source = given ? QStringLiteral("--%1").arg(QString::fromLatin1(OptionName))
                                 : QString::fromLatin1(EnvironmentVariable);
    *error = QCoreApplication::translate("LinkSpeedSetting",
                                         "Unknown link speed \"%1\" in %2: use full, high or "
                                         "unpaced.")
                 .arg(name, source);
    return false;
}

bool LinkSpeedSetting::fromCommandLine(const QCoreApplication& application,
                                       const QString& description, LinkSpeed* speed) {
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(option());
    // Exits the program itself after --help, --version or a parse error such as an unknown option,
    // so the code below sees only well-formed arguments.
    parser.process(application);
    QString error;
    if (choose(parser, speed, &error))
        return true;
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return false;
}
