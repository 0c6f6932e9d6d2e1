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
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, folder.filePath("user"));
        QSettings::setPath(format, QSettings::SystemScope, folder.filePath("system"));
    }
    QCoreApplication::setOrganizationName("Kelvra tests");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(isolateSettings)
