/*
 * Selects a port by its text in the window's list, first adding a source that offers just that
 * path if it is absent.
 */
#include "PortSelection.h"

#include "Application.h"
#include "SerialPortSource.h"

#include <QListWidget>

namespace {

int lastRowNamed(const QListWidget* list, const QString& name) {
    // Searches from the end, so that of several equal names the last one wins.
    for (int row = list->count() - 1; row >= 0; --row) {
        if (list->item(row)->text() == name)
            return row;
    }
    return -1;
}

} // namespace

void selectSerialPort(Application& window, const QString& path) {
    auto* list = window.findChild<QListWidget*>();
    if (lastRowNamed(list, path) < 0)
        window.addPortSource(
            std::make_unique<SerialPortSource>([path] { return QStringList{path}; }));
    list->setCurrentRow(lastRowNamed(list, path));
}
