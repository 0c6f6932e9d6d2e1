/*
 * Starts the Qt application, sorts out the command line and runs the main window's event loop,
 * whose result is the exit code. The names are set before the parser and the window that may read
 * them, and bad arguments end the program before a window is built. In the simulated board build,
 * the link speed chosen from the options is handed to the window.
 */
#include "Application.h"
#ifdef KELVRA_SIMULATED_BOARD
#include "LinkSpeedSetting.h"
#endif
#include "Version.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Where the settings live: only the windows' sizes and places are kept.
    QApplication::setOrganizationName("Kelvra");
    QApplication::setApplicationName("Kelvra Viewer");
    QApplication::setApplicationVersion(QString("%1.%2").arg(Version::Major).arg(Version::Minor));
    // The desktop matches the running windows to the menu entry, and so to its icon, by this.
    QGuiApplication::setDesktopFileName("kelvra-viewer");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The viewer and controller of a USB measurement lab."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("setup"),
        QApplication::translate("main", "A saved setup, applied once a board is connected."),
        QStringLiteral("[setup]"));
#ifdef KELVRA_SIMULATED_BOARD
    parser.addOption(LinkSpeedSetting::option());
#endif
    // Ends the program by itself after --help, --version or an unknown option, so the lines below
    // see only arguments that parsed.
    parser.process(app);
    const QStringList setups = parser.positionalArguments();
    // None or one passes; two end with exit code 1.
    if (setups.size() > 1) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(QApplication::translate("main", "Give one setup at most.")));
        return 1;
    }
#ifdef KELVRA_SIMULATED_BOARD
    LinkSpeed speed;
    QString error;
    if (!LinkSpeedSetting::choose(parser, &speed, &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    Application window(speed);
#else
    Application window;
#endif
    window.show();
    if (!setups.isEmpty())
        window.openSetupFile(setups.first());
    return app.exec();
}
