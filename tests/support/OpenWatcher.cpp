/*
 * Polls from a timer for a popup or modal window, because the timer still fires inside the event
 * loop that such a window runs. The factory functions differ in how they find the window; the
 * shared constructor stops the timer at the first match and then runs the action. The menu helpers
 * serve those actions.
 */
#include "OpenWatcher.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int PollMs = 10;
constexpr int GiveUpMs = 10000;

} // namespace

OpenWatcher::OpenWatcher(std::function<QWidget*()> find, std::function<void(QWidget*)> action)
    : timer(std::make_unique<QTimer>()), clock(std::make_unique<QElapsedTimer>()),
      done(std::make_shared<bool>(false)) {
    clock->start();
    // The callback captures the heap objects rather than this, so it stays valid when the watcher
    // is moved out of a factory function.
    QTimer* poll = timer.get();
    QElapsedTimer* started = clock.get();
    std::shared_ptr<bool> finished = done;
    QObject::connect(poll, &QTimer::timeout, [poll, started, finished, find, action] {
        QWidget* widget = find();
        if (!widget && started->elapsed() < GiveUpMs)
            return;
        // Stops before acting: the action may run an event loop of its own, where another tick
        // would act a second time.
        poll->stop();
        if (!widget)
            return;
        *finished = true;
        action(widget);
    });
    poll->start(PollMs);
}

// Defaulted here, where QTimer and QElapsedTimer are complete types, as unique_ptr needs to delete
// them.
OpenWatcher::OpenWatcher(OpenWatcher&&) noexcept = default;
OpenWatcher::~OpenWatcher() = default;

OpenWatcher OpenWatcher::onPopup(std::function<void(QMenu*)> action) {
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
    return *done;
}

void clickMenuEntry(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(action).center());
            return;
        }
    }
    // QFAIL records the failure and returns from this function only; the caller goes on.
    QFAIL(qPrintable(QStringLiteral("no menu entry \"%1\"").arg(text)));
}

QStringList menuEntries(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->text());
    return texts;
}
