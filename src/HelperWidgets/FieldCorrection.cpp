/*
 * Tints a line edit and sets its tooltip to mark a correction; a single-shot timer takes the tint
 * back, while the tooltip stays until clear().
 */
#include "FieldCorrection.h"

#include <QColor>
#include <QLineEdit>

namespace {

const QColor MarkColor(255, 224, 160);

} // namespace

FieldCorrection::FieldCorrection(QLineEdit* correctedField)
    : QObject(correctedField), field(correctedField), normalPalette(correctedField->palette()),
      markTimer(this) {
    markTimer.setSingleShot(true);
    connect(&markTimer, &QTimer::timeout, this, &FieldCorrection::unmark);
}

void FieldCorrection::mark(const QString& why) {
    field->setToolTip(why);
    QPalette marked = normalPalette;
    marked.setColor(QPalette::Base, MarkColor);
    field->setPalette(marked);
    // Starting a running timer restarts it, so a second mark gets its full 1500 ms.
    markTimer.start(MarkMs);
}

void FieldCorrection::clear() {
    field->setToolTip(QString());
    markTimer.stop();
    unmark();
}

void FieldCorrection::unmark() {
    field->setPalette(normalPalette);
}
