#include "Application.h"
#ifdef KELVRA_SIMULATED_BOARD
#include "LinkSpeedSetting.h"
#endif
#include "Version.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Where the settings live: only the windows' sizes and places are kept.
    QApplication::setOrganizationName("Kelvra");
    QApplication::setApplicationName("Kelvra Viewer");
    QApplication::setApplicationVersion(QString("%1.%2").arg(Version::Major).arg(Version::Minor));
    // The desktop matches the running windows to the menu entry, and so to its icon, by this.
    QGuiApplication::setDesktopFileName("kelvra-viewer");
#ifdef KELVRA_SIMULATED_BOARD
    LinkSpeed speed;
    if (!LinkSpeedSetting::fromCommandLine(
            app, QStringLiteral("The viewer and controller of a USB measurement lab."), &speed))
        return 1;
    Application window(speed);
#else
    Application window;
#endif
    window.show();
    return app.exec();
}
