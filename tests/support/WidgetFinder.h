#ifndef WIDGETFINDER_H
#define WIDGETFINDER_H

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

// Finds the controls of a window the way a user does: by their text.
namespace WidgetFinder {

// The first child of the given class whose text is the given one.
template <typename T> T* childWithText(const QObject* parent, const QString& text) {
    const QList<T*> children = parent->findChildren<T*>();
    for (T* child : children) {
        if (child->text() == text) {
            return child;
        }
    }
    return nullptr;
}

inline QPushButton* button(const QWidget* window, const QString& text) {
    return childWithText<QPushButton>(window, text);
}

// Presses and releases the left mouse button on the button; a missing button fails the test,
// so call it inside STEP().
inline void press(QAbstractButton* button) {
    QVERIFY2(button, "no such button");
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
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

// The first label whose text begins so, as a reading's caption does ("Average:").
inline QLabel* labelStartingWith(const QObject* parent, const QString& prefix) {
    const QList<QLabel*> labels = parent->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->text().startsWith(prefix)) {
            return label;
        }
    }
    return nullptr;
}

inline QCheckBox* checkBox(const QWidget* window, const QString& text) {
    return childWithText<QCheckBox>(window, text);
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
