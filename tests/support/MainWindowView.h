#ifndef MAINWINDOWVIEW_H
#define MAINWINDOWVIEW_H

#include <QString>
#include <QStringList>

class QWidget;

// Which of the main window's instrument buttons a user can press.
namespace MainWindowView {

// The captions of the six instrument buttons, in the window's order.
const QStringList& instrumentCaptions();

// The captions of the instrument buttons that can be pressed, in the window's order.
QStringList enabledInstruments(const QWidget* window);

} // namespace MainWindowView

#endif // MAINWINDOWVIEW_H
