#ifndef WIDGETFINDER_H
#define WIDGETFINDER_H

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QList>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

// Finds the controls of a window the way a user does: by their text.
namespace WidgetFinder {

inline QPushButton* button(const QWidget* window, const QString& text) {
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    for (QPushButton* candidate : buttons) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

// Buttons act on the press, as the user's mouse does.
inline bool press(const QWidget* window, const QString& text) {
    QPushButton* found = button(window, text);
    if (!found) {
        return false;
    }
    QTest::mousePress(found, Qt::LeftButton);
    QTest::mouseRelease(found, Qt::LeftButton);
    return true;
}

inline QCheckBox* checkBox(const QWidget* window, const QString& text) {
    const QList<QCheckBox*> boxes = window->findChildren<QCheckBox*>();
    for (QCheckBox* candidate : boxes) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

// An entry of a menu or of one of its submenus.
inline QAction* action(const QMenu* menu, const QString& text) {
    const QList<QAction*> actions = menu->actions();
    for (QAction* candidate : actions) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

// A window of the application, of the given class.
template <typename T> T* topLevel() {
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* found = qobject_cast<T*>(window)) {
            return found;
        }
    }
    return nullptr;
}

inline QMenu* submenu(const QMenu* menu, const QString& title) {
    QAction* entry = action(menu, title);
    return entry ? entry->menu() : nullptr;
}

} // namespace WidgetFinder

#endif // WIDGETFINDER_H
