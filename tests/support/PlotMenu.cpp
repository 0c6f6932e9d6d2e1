/*
 * Drives a plot's context menu with simulated mouse events, while an OpenWatcher reads the entries
 * and clicks one.
 */
#include "PlotMenu.h"

#include "OpenWatcher.h"

#include <QMenu>
#include <QWidget>
#include <QtTest>

QStringList chooseFromPlotMenu(QWidget* plot, const QString& entry) {
    QWidget* window = plot->window();
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        return {};
    }
    QStringList entries;
    // Has to be watching before the click, since the menu may hold the mouse call in its own event
    // loop until it closes.
    const OpenWatcher watcher = OpenWatcher::onPopup([&entries, entry](QMenu* menu) {
        entries = menuEntries(menu);
        clickMenuEntry(menu, entry);
    });
    const QPoint centre = plot->rect().center();
    QTest::mousePress(plot, Qt::RightButton, Qt::NoModifier, centre);
    QTest::mouseRelease(plot, Qt::RightButton, Qt::NoModifier, centre);
    return entries;
}
