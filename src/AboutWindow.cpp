/*
 * Shows the about page from the program's built-in resources above the version number and a
 * button.
 */
#include "AboutWindow.h"

#include "Version.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const AboutPage = "qrc:/about.html";
constexpr int MinimumWidth = 600;
constexpr int MinimumHeight = 600;

} // namespace

AboutWindow::AboutWindow()
    : layout(new QVBoxLayout(this)), browser(new QTextBrowser),
      closeButton(new QPushButton("Close")) {
    // Widgets added to the layout become children of the window, which deletes them.
    layout->addWidget(browser);
    layout->addWidget(
        new QLabel(QString("Version: %1.%2").arg(Version::Major).arg(Version::Minor)));
    layout->addWidget(closeButton);

    browser->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    // Web links open in the desktop's browser instead of replacing the page.
    browser->setOpenExternalLinks(true);
    browser->setSource(QUrl(AboutPage));
    setMinimumSize(MinimumWidth, MinimumHeight);

    connect(closeButton, &QPushButton::pressed, this, &QWidget::hide);
}
