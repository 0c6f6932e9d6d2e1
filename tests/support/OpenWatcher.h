#ifndef OPENWATCHER_H
#define OPENWATCHER_H

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QElapsedTimer;
class QMenu;
class QMessageBox;
class QTimer;
class QWidget;

// Popup menus and modal dialogs run their own event loop; a watcher acts on the next one that
// opens, from inside that loop, once. It stops watching when it is destroyed, so a watcher for
// a window that never opened cannot act on a later one, and gives up after ten seconds.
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
    OpenWatcher(std::function<QWidget*()> find, std::function<void(QWidget*)> action);

    std::unique_ptr<QTimer> timer;
    std::unique_ptr<QElapsedTimer> clock;
    std::shared_ptr<bool> done;
};

// Clicks the entry of an open menu with the left mouse button.
void clickMenuEntry(QMenu* menu, const QString& text);
QStringList menuEntries(const QMenu* menu);

#endif // OPENWATCHER_H
