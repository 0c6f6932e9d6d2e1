#include "ReadoutLabel.h"

#include <QEvent>

ReadoutLabel::ReadoutLabel(const QString& text, const QStringList& widestTexts, QWidget* parent)
    : QLabel(text, parent), widest(widestTexts) {
    measure();
}

void ReadoutLabel::setReading(const QString& text) {
    setText(text);
    if (text.size() <= fittingLength) {
        return;
    }
    fittingLength = text.size();
    growTo(QLabel::sizeHint());
}

QSize ReadoutLabel::sizeHint() const {
    return fixedSize;
}

QSize ReadoutLabel::minimumSizeHint() const {
    return fixedSize;
}

// A new font or style changes what the widest reading needs.
void ReadoutLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (!measuring &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
        measure();
    }
}

// The label's own size hint for each expected text, so that margins, indent and line breaks
// count as they will when it shows them.
void ReadoutLabel::measure() {
    measuring = true;
    const QString shown = text();
    QSize needed = QLabel::sizeHint();
    fittingLength = shown.size();
    for (const QString& sample : qAsConst(widest)) {
        setText(sample);
        needed = needed.expandedTo(QLabel::sizeHint());
        fittingLength = qMax(fittingLength, sample.size());
    }
    setText(shown);
    measuring = false;
    fixedSize = QSize();
    growTo(needed);
}

void ReadoutLabel::growTo(const QSize& needed) {
    const QSize grown = fixedSize.isValid() ? fixedSize.expandedTo(needed) : needed;
    if (grown == fixedSize) {
        return;
    }
    fixedSize = grown;
    setFixedSize(fixedSize);
}
