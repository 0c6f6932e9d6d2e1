/*
 * Simulates keyboard use: a window is activated first, then a field may take the focus, and keys
 * go to it.
 */
#include "ShortcutKeys.h"

#include <QApplication>
#include <QWidget>
#include <QtTest>

bool showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

bool focusOn(QWidget* field) {
    field->setFocus(Qt::MouseFocusReason);
    return QTest::qWaitFor([field] { return QApplication::focusWidget() == field; }, 5000);
}

void pressKeys(QWidget* window, int combination) {
    QWidget* focus = QApplication::focusWidget();
    // A focus widget in another window is ignored.
    QWidget* target = focus && focus->window() == window->window() ? focus : window;
    // Splits the combination: Ctrl+S, 0x04000053, gives key 0x53 and modifier 0x04000000.
    const auto key = Qt::Key(combination & ~Qt::KeyboardModifierMask);
    const auto modifiers = Qt::KeyboardModifiers(combination & Qt::KeyboardModifierMask);
    QTest::keyClick(target, key, modifiers);
}
