/*
 * Finds the RunningIcon below the window and returns its first non-empty label text, passing over
 * labels without text.
 */
#include "RunLight.h"

#include "RunningIcon.h"

#include <QLabel>

QString runLightText(const QWidget* window) {
    const auto* light = window->findChild<RunningIcon*>();
    if (!light)
        return QString();
    const auto labels = light->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        if (!label->text().isEmpty())
            return label->text();
    }
    return QString();
}
