#include "MessageBoxCatcher.h"

#include "OpenWatcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

constexpr int CheckIntervalMs = 20;

} // namespace

MessageBoxCatcher::MessageBoxCatcher() {
    QTimer::singleShot(CheckIntervalMs, this, &MessageBoxCatcher::closeActiveBox);
}

QStringList MessageBoxCatcher::texts() const {
    return shown;
}

void MessageBoxCatcher::closeActiveBox() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown.append(box->text());
        box->done(QMessageBox::Ok);
        verifyClosed(box);
    }
    // Ends with the catcher: a single shot bound to it is dropped when it is destroyed.
    QTimer::singleShot(CheckIntervalMs, this, &MessageBoxCatcher::closeActiveBox);
}
