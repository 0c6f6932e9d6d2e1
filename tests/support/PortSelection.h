#ifndef PORTSELECTION_H
#define PORTSELECTION_H

#include <QString>

class Application;

// Selects the serial port at path in the main window's port list. A pseudo-terminal is a port
// that the system's list never shows: the first time, the path is offered by a port source of
// its own, listed after the window's others.
void selectSerialPort(Application& window, const QString& path);

#endif // PORTSELECTION_H
