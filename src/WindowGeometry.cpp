#include "WindowGeometry.h"

#include "ExtendedPlot.h"

#include <QEvent>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace {

const char* const GeometryGroup = "windows";
// The share of each side of the available area that a plot window opens at.
constexpr double PlotWindowShare = 0.9;

QString settingsKey(const QString& windowKey) {
    return QString("%1/%2").arg(GeometryGroup, windowKey);
}

bool hasPlot(const QWidget* window) {
    return window->findChild<ExtendedPlot*>() != nullptr;
}

} // namespace

WindowGeometry::WindowGeometry(QObject* parent) : QObject(parent) {}

void WindowGeometry::manage(QWidget* window) {
    const QString key = window->metaObject()->className();
    place(window, key);
    window->installEventFilter(this);
    entries.push_back({window, key, window->isVisible()});
}

void WindowGeometry::place(QWidget* window, const QString& key) {
    const QByteArray stored = QSettings().value(settingsKey(key)).toByteArray();
    if (!stored.isEmpty() && window->restoreGeometry(stored))
        return;
    if (hasPlot(window))
        window->resize(openingSize(window, window->screen()->availableGeometry()));
}

QSize WindowGeometry::openingSize(QWidget* window, const QRect& available) {
    window->ensurePolished();
    if (!hasPlot(window))
        return window->sizeHint();
    const QSize share(int(available.width() * PlotWindowShare),
                      int(available.height() * PlotWindowShare));
    // The controls cannot be squeezed below their minimum, even when the screen is smaller.
    return share.expandedTo(window->minimumSizeHint());
}

void WindowGeometry::storeAll() {
    for (const Entry& entry : entries)
        store(entry);
}

void WindowGeometry::store(const Entry& entry) {
    // A window never shown has no place of its own yet; what was stored before stays.
    if (!entry.window || !entry.shown)
        return;
    QSettings().setValue(settingsKey(entry.key), entry.window->saveGeometry());
}

bool WindowGeometry::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
        return false;
    for (Entry& entry : entries) {
        if (entry.window != watched)
            continue;
        if (event->type() == QEvent::Show)
            entry.shown = true;
        else
            store(entry);
    }
    return false;
}
