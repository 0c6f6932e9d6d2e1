/*
 * Polls with a timer for a popup or modal window and runs the test's action on the first match.
 * The timer also fires inside the nested event loop that such a window runs, which is how the
 * action gets in while the opener's call is still blocked. A Watch goes through two phases,
 * looking for a window and then checking that it closes, and stops its timer after the second.
 */
#include "OpenWatcher.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int PollMs = 10;
// Answers close their window before they return; the bound only covers a window that closes
// from its own event loop, and ends a test whose answer did not close it.
constexpr int CloseBoundMs = 2000;

QString describe(const QWidget* window) {
    return QStringLiteral("\"%1\" (%2)")
        .arg(window->windowTitle(), QString::fromLatin1(window->metaObject()->className()));
}

void forceClose(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->reject();
    }
    window->close();
}

} // namespace

// Lives on the heap, so that its address, which the timer's connection holds, stays the same when
// an OpenWatcher is moved.
struct OpenWatcher::Watch {
    QTimer timer;
    QElapsedTimer clock;
    std::function<QWidget*()> find;
    std::function<void(QWidget*)> action;
    QPointer<QWidget> answered;
    bool done = false;
    // The action may run an event loop of its own, in which the timer goes on firing.
    bool acting = false;

    void poll();
    void lookForWindow();
    void checkClosed();
};

void OpenWatcher::Watch::poll() {
    if (acting) {
        return;
    }
    if (done) {
        checkClosed();
    } else {
        lookForWindow();
    }
}

void OpenWatcher::Watch::lookForWindow() {
    QWidget* widget = find();
    if (!widget) {
        return;
    }
    // Set before the action runs, so acted() is already true inside it.
    done = true;
    // A QPointer turns null if the action deletes the window, which checkClosed() then takes as
    // closed.
    answered = widget;
    acting = true;
    action(widget);
    acting = false;
    // The time that the action took does not count against the bound: after an action of 3000 ms
    // the window still has its full 2000 ms to close.
    clock.restart();
    checkClosed();
}

void OpenWatcher::Watch::checkClosed() {
    if (!answered || !answered->isVisible()) {
        timer.stop();
        return;
    }
    if (clock.elapsed() < CloseBoundMs) {
        return;
    }
    timer.stop();
    verifyClosed(answered);
}

OpenWatcher::OpenWatcher(std::function<QWidget*()> find, std::function<void(QWidget*)> action)
    : watch(std::make_unique<Watch>()) {
    watch->find = std::move(find);
    watch->action = std::move(action);
    Watch* state = watch.get();
    QObject::connect(&watch->timer, &QTimer::timeout, [state] { state->poll(); });
    watch->timer.start(PollMs);
}

OpenWatcher::OpenWatcher(OpenWatcher&&) noexcept = default;
OpenWatcher::~OpenWatcher() = default;

OpenWatcher OpenWatcher::onPopup(std::function<void(QMenu*)> action) {
    // The cast gives null for a popup of another kind, such as a combo box's list, and polling
    // goes on.
    return OpenWatcher([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                       [action](QWidget* widget) { action(qobject_cast<QMenu*>(widget)); });
}

OpenWatcher OpenWatcher::onModal(std::function<void(QWidget*)> action) {
    return OpenWatcher([] { return QApplication::activeModalWidget(); }, action);
}

OpenWatcher OpenWatcher::onMessageBox(std::function<void(QMessageBox*)> action) {
    return OpenWatcher([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                       [action](QWidget* widget) { action(qobject_cast<QMessageBox*>(widget)); });
}

bool OpenWatcher::acted() const {
    return watch->done;
}

bool verifyClosed(QWidget* window) {
    if (!window || !window->isVisible()) {
        return true;
    }
    // Built before the close, which may delete the window.
    const QString message = describe(window) + QStringLiteral(" stayed open after it was answered");
    forceClose(window);
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    return false;
}

void clickMenuEntry(QMenu* menu, const QString& text) {
    // The whole text has to match, any mnemonic ampersand included.
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(action).center());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no menu entry \"%1\"").arg(text)));
}

QStringList menuEntries(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->text());
    return texts;
}
