#include "TimerState.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <thread>

namespace {

bool isValueControl(const QObject* object) {
    return object->metaObject()->indexOfSignal("valueChangedDelayed(float)") >= 0;
}

} // namespace

QTimer* throttleTimer(const QObject* control) {
    if (!control || !isValueControl(control))
        return nullptr;
    return control->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
}

bool throttlesAtRest(QObject* root) {
    QCoreApplication::sendPostedEvents();
    QList<QObject*> objects = root->findChildren<QObject*>();
    objects.prepend(root);
    int controls = 0;
    for (const QObject* object : objects) {
        if (!isValueControl(object))
            continue;
        ++controls;
        const QTimer* timer = throttleTimer(object);
        if (!timer || timer->isActive())
            return false;
    }
    return controls > 0;
}

bool runDownUndisturbed(const QTimer& timer, int remainingMs) {
    // remainingTime() reads the clock; only the event loop would fire the timer.
    while (timer.isActive() && timer.remainingTime() > remainingMs)
        std::this_thread::yield();
    return timer.isActive();
}
