// Linked into every test program: each one keeps its settings in a temporary folder of its own,
// emptied when it ends, so that no test reads or writes the user's settings, nor finds what
// another test or an earlier run left there.

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

void isolateSettings() {
    QStandardPaths::setTestModeEnabled(true);
    static QTemporaryDir folder;
    if (!folder.isValid())
        qFatal("No temporary folder for the test's settings: %s", qPrintable(folder.errorString()));
    // The viewer's settings in the file format, which a folder can hold on every system: the
    // native format is the registry on Windows and the preferences on macOS, which no path
    // reaches. The native paths are moved too, for what Qt keeps there itself on Linux (the
    // file dialog's last folder).
    QSettings::setDefaultFormat(QSettings::IniFormat);
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, folder.filePath("user"));
        QSettings::setPath(format, QSettings::SystemScope, folder.filePath("system"));
    }
    QCoreApplication::setOrganizationName("Kelvra tests");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(isolateSettings)
