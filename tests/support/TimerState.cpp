/*
 * Tells tests whether throttled reports are still pending, by inspecting timers instead of
 * waiting. Controls are recognised by their signal through the meta-object, so no widget class is
 * needed here. Both rest checks deliver posted events first, then count the controls found, and a
 * count of zero fails.
 */
#include "TimerState.h"

#include <QApplication>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <thread>

namespace {

bool isValueControl(const QObject* object) {
    return object->metaObject()->indexOfSignal("valueChangedDelayed(float)") >= 0;
}

// The number of value controls in root, or -1 if the throttle of one of them runs.
int controlsAtRest(QObject* root) {
    QList<QObject*> objects = root->findChildren<QObject*>();
    // findChildren() leaves out root itself.
    objects.prepend(root);
    int controls = 0;
    for (const QObject* object : objects) {
        if (!isValueControl(object))
            continue;
        ++controls;
        const QTimer* timer = throttleTimer(object);
        // A control without a timer of its own also gives -1, so it cannot pass as at rest.
        if (!timer || timer->isActive())
            return -1;
    }
    return controls;
}

} // namespace

QTimer* throttleTimer(const QObject* control) {
    if (!control || !isValueControl(control))
        return nullptr;
    return control->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
}

bool throttlesAtRest(QObject* root) {
    QCoreApplication::sendPostedEvents();
    return controlsAtRest(root) > 0;
}

bool everyThrottleAtRest() {
    QCoreApplication::sendPostedEvents();
    int controls = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const int atRest = controlsAtRest(window);
        if (atRest < 0)
            return false;
        // Windows without controls add 0: counts of 0, 2 and 3 give 5 and pass, while a single -1
        // has already ended the check.
        controls += atRest;
    }
    return controls > 0;
}

bool runDownUndisturbed(const QTimer& timer, int remainingMs) {
    // remainingTime() reads the clock; only the event loop would fire the timer.
    while (timer.isActive() && timer.remainingTime() > remainingMs)
        std::this_thread::yield();
    return timer.isActive();
}
