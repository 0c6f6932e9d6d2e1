#ifndef BUTTONSHORTCUT_H
#define BUTTONSHORTCUT_H

#include <QShortcut>

class QAbstractButton;
class QKeySequence;

// A keyboard shortcut that presses a button of a window as a click on it would, and names itself
// in the button's tooltip. It works while the window or one of its floating panels is active, but
// not while the user is typing into a text field: from the first key that enters text until the
// field takes the value (Return or Enter in a one-line field) or loses the keyboard focus.
class ButtonShortcut : public QShortcut {
    Q_OBJECT
public:
    // The keys of the buttons that several windows have, the same in all of them: a key does,
    // Shift with it undoes. Combined as plain numbers, which QKeySequence takes in Qt 5 and Qt 6
    // alike (Qt 6 combines a modifier and a key into a type of its own).
    static constexpr int Start = Qt::Key_F5;
    static constexpr int Stop = int(Qt::SHIFT) | int(Qt::Key_F5);
    static constexpr int Single = Qt::Key_F6;
    static constexpr int Autoset = Qt::Key_F7;
    static constexpr int ResetZoom = int(Qt::CTRL) | int(Qt::Key_0);
    static constexpr int Connect = Qt::Key_F2;
    static constexpr int Disconnect = int(Qt::SHIFT) | int(Qt::Key_F2);

    ButtonShortcut(const QKeySequence& keys, QAbstractButton* button, QWidget* window);

    static bool typingInProgress();

private:
    void pressButton();

    QAbstractButton* button;
};

#endif // BUTTONSHORTCUT_H
