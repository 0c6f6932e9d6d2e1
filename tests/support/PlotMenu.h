#ifndef PLOTMENU_H
#define PLOTMENU_H

#include <QString>
#include <QStringList>

class QWidget;

// Shows the plot's window, opens the plot's menu with a right click and picks an entry, as a
// user does; the menu's entries come back (none if the window could not be shown).
QStringList chooseFromPlotMenu(QWidget* plot, const QString& entry);

#endif // PLOTMENU_H
