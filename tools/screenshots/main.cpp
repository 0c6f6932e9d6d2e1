#include "HelpScreenshots.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// One font and style for every run, so that a remade picture differs only where the program
// has changed.
const char* const PictureFont = "DejaVu Sans";
constexpr int PictureFontPixels = 12;
const char* const PictureStyle = "Fusion";

// The viewer keeps its windows' places in the user's settings; the pictures must neither read
// nor change them.
bool keepSettingsIn(const QTemporaryDir& folder) {
    if (!folder.isValid())
        return false;
    // The viewer's settings in the file format, which a folder can hold on every system: the
    // native format is the registry on Windows and the preferences on macOS, which no path
    // reaches. The native paths are moved too, for what Qt keeps there itself on Linux (the
    // file dialog's last folder).
    QSettings::setDefaultFormat(QSettings::IniFormat);
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, folder.filePath("user"));
        QSettings::setPath(format, QSettings::SystemScope, folder.filePath("system"));
    }
    return true;
}

} // namespace

// Makes the user help's pictures of the viewer connected to its simulated board and writes them
// into the folder given as the only argument. Meant for the offscreen platform.
int main(int argc, char* argv[]) {
    QApplication::setStyle(PictureStyle);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Kelvra");
    QApplication::setApplicationName("Kelvra Viewer screenshots");
    QFont font(PictureFont);
    font.setPixelSize(PictureFontPixels);
    QApplication::setFont(font);

    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "Usage: %s FOLDER\n", qPrintable(arguments.value(0)));
        return 2;
    }
    const QDir folder(arguments[1]);
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }
    QTemporaryDir settings;
    if (!keepSettingsIn(settings)) {
        std::fprintf(stderr, "No temporary folder for the settings\n");
        return 1;
    }

    HelpScreenshots screenshots(folder);
    return screenshots.makeAll() ? 0 : 1;
}
