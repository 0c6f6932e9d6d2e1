/*
 * Looks up each fixed caption as a button in the given window and keeps the enabled ones, so the
 * result follows the caption list's order.
 */
#include "MainWindowView.h"

#include "WidgetFinder.h"

namespace MainWindowView {

const QStringList& instrumentCaptions() {
    static const QStringList captions = {"Oscilloscope", "Generator",  "PWM output",
                                         "PWM input",    "Volt meter", "Pulse counter"};
    return captions;
}

QStringList enabledInstruments(const QWidget* window) {
    QStringList enabled;
    for (const QString& caption : instrumentCaptions()) {
        const QPushButton* button = WidgetFinder::button(window, caption);
        // A missing button is left out just like a disabled one.
        if (button && button->isEnabled())
            enabled.append(caption);
    }
    return enabled;
}

} // namespace MainWindowView
