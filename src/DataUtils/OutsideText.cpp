#include "OutsideText.h"

namespace {

const QChar Ellipsis(0x2026);

} // namespace

QString OutsideText::shortened(const QString& text, int maxLength) {
    const bool cut = text.size() > maxLength;
    QString line = cut ? text.left(qMax(0, maxLength - 1)) : text;
    // A surrogate pair split by the cut would leave half a character.
    if (cut && !line.isEmpty() && line.at(line.size() - 1).isHighSurrogate())
        line.chop(1);
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    if (cut && maxLength > 0)
        line += Ellipsis;
    return line;
}
