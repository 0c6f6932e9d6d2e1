/*
 * Checks the about window and the help windows together with the HTML pages held in the program's
 * resources. Page tests parse the HTML with QTextDocument, partly through linksOf, and look for
 * the anchors, images and key names that must be there. Window tests show a real window, jump to
 * an anchor and read the scroll position of its text browser. A slot ending in _data supplies the
 * rows for the slot named without that ending, and windows are built inside the tests, so none is
 * carried over from one test to the next.
 */
#include "AboutWindow.h"
#include "ButtonShortcut.h"
#include "HelpView.h"
#include "HelpWindow.h"

#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

namespace {

const char* const TargetPage = "qrc:/help/help_targets.html";

QScrollBar* verticalScroll(const QWidget& window) {
    return window.findChild<QTextBrowser*>()->verticalScrollBar();
}

// Sends a press with no release, and the tests expect the window to be hidden straight afterwards.
// The windows therefore have to react to the press itself: QPushButton emits clicked only on
// release. The button is looked up by type alone, so a second push button in a window could be
// picked instead.
void pressClose(QWidget& window) {
    QTest::mousePress(window.findChild<QPushButton*>(), Qt::LeftButton);
}

struct Links {
    QStringList anchors;
    QStringList inPageTargets;
    // Resource paths of the images, resolved against the page's own folder as the browser does.
    QStringList images;
};

// Walks the page block by block and, within a block, fragment by fragment, a fragment being a run
// of text with one format. A link whose text has mixed formatting therefore adds its target more
// than once, which does not matter to callers that only ask whether a name is contained.
Links linksOf(const QString& resource) {
    QFile file(resource);
    // The result is not checked here: a page that cannot be opened yields three empty lists, so a
    // caller that loops over them has to make sure first that there is something to check.
    file.open(QIODevice::ReadOnly);
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    Links links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            links.anchors += format.anchorNames();
            // Keeps only links within the same page, without the "#": "#zoom" becomes "zoom", the
            // form in which anchorNames gives the anchors.
            if (format.anchorHref().startsWith('#'))
                links.inPageTargets.append(format.anchorHref().mid(1));
            if (format.isImageFormat()) {
                // For the page ":/help/help.html" and the image "img/osc_app.png" the base is
                // "qrc:/help/help.html", the resolved URL "qrc:/help/img/osc_app.png" and the
                // stored path ":/help/img/osc_app.png", which QImage can load.
                const QUrl image = QUrl("qrc" + resource).resolved(format.toImageFormat().name());
                links.images.append(':' + image.path());
            }
        }
    }
    return links;
}

} // namespace

class HelpWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void aboutShowsVersionAndHidesOnClose();
    void helpContentsLinksLeadToSections();
    void pageImagesLoad_data();
    void pageImagesLoad();
    void userHelpShowsEveryScreenshot_data();
    void userHelpShowsEveryScreenshot();
    void userHelpListsEveryShortcut_data();
    void userHelpListsEveryShortcut();
    void targetPageHasSectionForEveryTarget_data();
    void targetPageHasSectionForEveryTarget();
    void unknownAnchorLeavesView();
    void closeHidesAndReopensWhereLeft();
};

void HelpWindowsTest::aboutShowsVersionAndHidesOnClose() {
    AboutWindow about;
    about.show();
    QStringList labels;
    for (const QLabel* label : about.findChildren<QLabel*>())
        labels.append(label->text());
    // The list is searched for a label with exactly this text, so the expected string must change
    // together with the program's version. On failure the texts of all labels are printed.
    QVERIFY2(labels.contains("Version: 0.5"), qPrintable(labels.join('|')));
    QVERIFY(about.findChild<QTextBrowser*>()->toPlainText().contains("Kelvra Viewer"));
    pressClose(about);
    QVERIFY(!about.isVisible());
}

void HelpWindowsTest::helpContentsLinksLeadToSections() {
    const Links links = linksOf(":/help/help.html");
    // Without this check a page that failed to load, or had lost its contents list, would pass
    // because the loop below has nothing to test.
    QVERIFY(!links.inPageTargets.isEmpty());
    for (const QString& target : links.inPageTargets)
        QVERIFY2(links.anchors.contains(target), qPrintable(target));
}

void HelpWindowsTest::pageImagesLoad_data() {
    QTest::addColumn<QString>("image");
    for (const char* page : {":/about.html", ":/help/help.html", ":/help/help_targets.html"}) {
        // The page is part of the row name, so an image used on two pages gives two
        // distinguishable rows.
        for (const QString& image : linksOf(page).images)
            QTest::newRow(qPrintable(page + QString(" ") + image)) << image;
    }
}

void HelpWindowsTest::pageImagesLoad() {
    QFETCH(QString, image);
    QImage picture;
    QVERIFY2(picture.load(image), qPrintable(image));
    QVERIFY(!picture.isNull());
}

void HelpWindowsTest::userHelpShowsEveryScreenshot_data() {
    QTest::addColumn<QString>("screenshot");
    for (const char* name :
         {"app_intro", "osc_app", "spec_app", "dca_app", "generator_app", "pwm_app", "record_app"})
        QTest::newRow(name) << QString(":/help/img/%1.png").arg(name);
}

void HelpWindowsTest::userHelpShowsEveryScreenshot() {
    QFETCH(QString, screenshot);
    const QStringList images = linksOf(":/help/help.html").images;
    // Compares whole resource paths, so the screenshot must be used on the help page itself; its
    // presence in the resources is not enough.
    QVERIFY2(images.contains(screenshot), qPrintable(images.join('|')));
}

void HelpWindowsTest::userHelpListsEveryShortcut_data() {
    QTest::addColumn<int>("keys");
    QTest::newRow("start") << ButtonShortcut::Start;
    QTest::newRow("stop") << ButtonShortcut::Stop;
    QTest::newRow("single") << ButtonShortcut::Single;
    QTest::newRow("reset zoom") << ButtonShortcut::ResetZoom;
    QTest::newRow("connect") << ButtonShortcut::Connect;
    QTest::newRow("disconnect") << ButtonShortcut::Disconnect;
}

// The table of keys names each key as the buttons' tooltips do; a key changed in the program
// and not in the help leaves its old name behind.
void HelpWindowsTest::userHelpListsEveryShortcut() {
    QFETCH(int, keys);
    QFile page(":/help/help.html");
    QVERIFY(page.open(QIODevice::ReadOnly));
    QTextDocument document;
    document.setHtml(QString::fromUtf8(page.readAll()));
    QTextBlock block = document.begin();
    QStringList cells;
    // The text of a table cell is a block of its own, so the comparison below needs a cell that
    // holds the key's name and nothing else.
    for (; block.isValid(); block = block.next())
        cells.append(block.text());
    // NativeText follows the platform's way of writing keys, so the name looked for can differ
    // between systems.
    const QString name = QKeySequence(keys).toString(QKeySequence::NativeText);
    QVERIFY2(cells.contains(name), qPrintable(name));
}

void HelpWindowsTest::targetPageHasSectionForEveryTarget_data() {
    QTest::addColumn<QString>("target");
    for (const char* target : {"stm32f042f6", "stm32f042k6", "stm32f303k8_nucleo",
                               "stm32f303re_nucleo", "stm32l072kz", "simulated_board"})
        QTest::newRow(target) << target;
}

void HelpWindowsTest::targetPageHasSectionForEveryTarget() {
    QFETCH(QString, target);
    HelpWindow help(TargetPage);
    help.show();
    help.setAnchor(target);
    // Scrolling may need the event loop, hence the retrying check. It also requires the section to
    // lie below the top of the page, since a value of 0 could not be told from a view that never
    // moved.
    QTRY_VERIFY(verticalScroll(help)->value() > 0);
    QVERIFY(showsSection(help, target));
}

void HelpWindowsTest::unknownAnchorLeavesView() {
    HelpWindow help(TargetPage);
    help.show();
    // Moves away from the top first; at position 0 an unwanted jump to the start of the page would
    // go unnoticed.
    help.setAnchor("stm32f303k8_nucleo");
    QTRY_VERIFY(verticalScroll(help)->value() > 0);
    const int shown = verticalScroll(help)->value();
    help.setAnchor("board_without_section");
    help.setAnchor("");
    // Gives a delayed scroll time to happen before the position is compared. Without the wait the
    // check could pass too early.
    QTest::qWait(50);
    QCOMPARE(verticalScroll(help)->value(), shown);
}

void HelpWindowsTest::closeHidesAndReopensWhereLeft() {
    HelpWindow help(TargetPage);
    help.show();
    help.setAnchor("stm32f303re_nucleo");
    QTRY_VERIFY(verticalScroll(help)->value() > 0);
    const int shown = verticalScroll(help)->value();
    pressClose(help);
    QVERIFY(!help.isVisible());
    help.show();
    // Compared at once, without retrying: the position has to be right as soon as the window is
    // shown again.
    QCOMPARE(verticalScroll(help)->value(), shown);
    QCOMPARE(help.findChild<QTextBrowser*>()->source(), QUrl(TargetPage));
}

QTEST_MAIN(HelpWindowsTest)
#include "tst_helpwindows.moc"
