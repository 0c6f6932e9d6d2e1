#ifndef BUTTONHIT_H
#define BUTTONHIT_H

#include <QPoint>

class QAbstractButton;

// A point inside the check or radio indicator of a button: pressing there always hits the
// button, however wide the layout stretched it.
QPoint buttonHitPoint(QAbstractButton* button);

// Presses and releases the left mouse button on the button's indicator.
void clickButton(QAbstractButton* button);

#endif // BUTTONHIT_H
