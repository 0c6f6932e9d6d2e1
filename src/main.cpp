#include "Application.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Where the settings live: only the windows' sizes and places are kept.
    QApplication::setOrganizationName("Kelvra");
    QApplication::setApplicationName("Kelvra Viewer");
    Application window;
    window.show();
    return app.exec();
}
