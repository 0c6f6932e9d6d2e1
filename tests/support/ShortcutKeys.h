#ifndef SHORTCUTKEYS_H
#define SHORTCUTKEYS_H

class QWidget;

// Shows the window and makes it the active one, as shortcuts need; false if it does not become
// active.
bool showActive(QWidget* window);

// Gives the field the keyboard focus, as a click into it would; false if it does not get it.
bool focusOn(QWidget* field);

// Presses a key combination (a key with its modifiers, as in a QKeySequence) where the user's
// keys go: into the widget with the keyboard focus, or else the window.
void pressKeys(QWidget* window, int combination);

#endif // SHORTCUTKEYS_H
