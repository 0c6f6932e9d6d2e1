#ifndef OPENWATCHER_H
#define OPENWATCHER_H

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QMessageBox;
class QWidget;

// Popup menus and modal dialogs run their own event loop; a watcher acts on the next one that
// opens, from inside that loop, once. It watches until it is destroyed, however long the window
// takes to open on a slow machine, and not beyond, so a watcher for a window that never opened
// cannot act on a later one.
// A window that is still open shortly after the action fails the test, naming the window, and is
// closed, so that the test ends instead of waiting for it.
class OpenWatcher {
public:
    static OpenWatcher onPopup(std::function<void(QMenu*)> action);
    static OpenWatcher onModal(std::function<void(QWidget*)> action);
    // Only a message box: another modal window that opens first (a file dialog that another
    // watcher answers) is left alone.
    static OpenWatcher onMessageBox(std::function<void(QMessageBox*)> action);

    OpenWatcher(OpenWatcher&&) noexcept;
    ~OpenWatcher();

    bool acted() const;

private:
    struct Watch;

    OpenWatcher(std::function<QWidget*()> find, std::function<void(QWidget*)> action);

    std::unique_ptr<Watch> watch;
};

// A window that an answer should have closed and that is still open fails the test with its
// title and class, and is closed. Returns whether it was closed.
bool verifyClosed(QWidget* window);

// Clicks the entry of an open menu with the left mouse button.
void clickMenuEntry(QMenu* menu, const QString& text);
QStringList menuEntries(const QMenu* menu);

#endif // OPENWATCHER_H
