#ifndef STATUSPANEL_H
#define STATUSPANEL_H

#include <QStringList>

class QWidget;

// The texts of the labels in a panel's layout, top to bottom; a label hidden from the user is
// left out.
QStringList labelTextsInLayoutOrder(const QWidget* panel);

// The texts of the main window's status panel, top to bottom; empty if it has none.
QStringList statusPanelTexts(const QWidget* mainWindow);

#endif // STATUSPANEL_H
