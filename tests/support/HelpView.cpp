/*
 * Decides whether a help window is scrolled to a heading by comparing the heading's top in the
 * text layout with the scroll bar's value.
 */
#include "HelpView.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <cmath>

namespace {

// Layout positions are fractional; the scroll bar counts whole pixels.
constexpr double PixelTolerance = 1.0;

QTextBlock blockReading(const QTextDocument* document, const QString& text) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The whole block must match, so a paragraph that merely mentions the heading is passed
        // over.
        if (block.text() == text)
            return block;
    }
    return QTextBlock();
}

} // namespace

bool showsSection(const QWidget& helpWindow, const QString& heading) {
    const auto* browser = helpWindow.findChild<QTextBrowser*>();
    if (!browser)
        return false;
    const QTextBlock block = blockReading(browser->document(), heading);
    if (!block.isValid())
        return false;
    const double top = browser->document()->documentLayout()->blockBoundingRect(block).top();
    const QScrollBar* scroll = browser->verticalScrollBar();
    if (std::abs(top - scroll->value()) <= PixelTolerance)
        return true;
    // A heading near the end cannot scroll up to the top edge: at a maximum of 500 with a viewport
    // 300 high, a top of 650 passes and 850 does not.
    return scroll->value() == scroll->maximum() && top > scroll->value() &&
           top < scroll->value() + browser->viewport()->height();
}
