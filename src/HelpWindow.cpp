/*
 * Shows a help page in a text browser with a Close button below it, and scrolls to a section on
 * request. An anchor is looked up in the loaded document before the browser is told to go there.
 */
#include "HelpWindow.h"

#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int MinimumWidth = 800;
constexpr int MinimumHeight = 600;

// Walks the document block by block and through each block's fragments, since anchor names are
// stored in the character format of the text. An empty document gives false.
bool hasAnchor(const QTextDocument* document, const QString& name) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().anchorNames().contains(name))
                return true;
        }
    }
    return false;
}

} // namespace

HelpWindow::HelpWindow(QString url)
    : layout(new QVBoxLayout(this)), browser(new QTextBrowser),
      closeButton(new QPushButton("Close")), source(std::move(url)) {
    layout->addWidget(browser);
    layout->addWidget(closeButton);

    browser->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    browser->setOpenExternalLinks(true);
    // Reads the member, because url was already moved from in the initializer list.
    browser->setSource(QUrl(source));
    setMinimumSize(MinimumWidth, MinimumHeight);

    connect(closeButton, &QPushButton::pressed, this, &QWidget::hide);
}

void HelpWindow::setAnchor(QString name) {
    // QTextBrowser scrolls to the top for an unknown anchor; a board without a section must not
    // move the page the user is reading.
    if (!name.isEmpty() && hasAnchor(browser->document(), name))
        browser->scrollToAnchor(name);
}
