#ifndef CONTROLINPUT_H
#define CONTROLINPUT_H

#include <QString>

class QWidget;

// Types text into the field of a value control and presses Return, as a user enters a value.
// False if the control has no text field.
bool typeValue(QWidget* control, const QString& text);

#endif // CONTROLINPUT_H
