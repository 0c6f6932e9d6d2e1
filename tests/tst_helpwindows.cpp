/*
 * Checks the about window, the help window and the HTML pages they draw on, which are read from Qt
 * resources. Several tests never open a window: linksOf parses a page into lists of anchors,
 * headings, links and pictures, and the tests compare those lists with each other or with the
 * names they expect. The other tests show a window, reach its browser, scroll bar and button
 * through findChild, and compare what is displayed before and after an action.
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

// The browser takes URLs, while QFile takes the ":/" paths below; putting "qrc" in front of such a
// path turns it into the URL.
const char* const TargetPage = "qrc:/help/help_targets.html";
const char* const CzechHelp = ":/help/help.html";
const char* const EnglishHelp = ":/help/help_en.html";

void addUserHelpPages() {
    QTest::addColumn<QString>("page");
    QTest::newRow("Czech") << CzechHelp;
    QTest::newRow("English") << EnglishHelp;
}

QScrollBar* verticalScroll(const QWidget& window) {
    return window.findChild<QTextBrowser*>()->verticalScrollBar();
}

// Sends a press without a release, so the button has to act on pressed; clicked would come only
// with the release.
void pressClose(QWidget& window) {
    QTest::mousePress(window.findChild<QPushButton*>(), Qt::LeftButton);
}

// The lists keep document order and duplicates, so two pages can be compared list against list.
struct Links {
    QStringList anchors;
    QStringList sectionHeadings;
    QStringList inPageTargets;
    // Resource paths of the images, resolved against the page's own folder as the browser does.
    QStringList images;
};

// A page that cannot be opened gives empty lists, not an error, so tests that loop over or compare
// the lists first require some content.
Links linksOf(const QString& resource) {
    QFile file(resource);
    file.open(QIODevice::ReadOnly);
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    Links links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 2)
            links.sectionHeadings.append(block.text());
        // A fragment is a run of text in one character format, so a link with mixed formatting is
        // listed once for each of its runs.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            links.anchors += format.anchorNames();
            // The '#' is dropped so that a target can be looked up directly among the anchors:
            // "#keys" is stored as "keys".
            if (format.anchorHref().startsWith('#'))
                links.inPageTargets.append(format.anchorHref().mid(1));
            if (format.isImageFormat()) {
                // For ":/help/help.html" and the image "img/osc_app.png" this resolves to
                // "qrc:/help/img/osc_app.png", stored as ":/help/img/osc_app.png", a path that
                // QImage can load.
                const QUrl image = QUrl("qrc" + resource).resolved(format.toImageFormat().name());
                links.images.append(':' + image.path());
            }
        }
    }
    return links;
}

} // namespace

// Qt Test runs the private slots in the order declared; a slot ending in _data fills the table for
// the test of the same name, which then runs once per row.
class HelpWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void aboutShowsVersionAndHidesOnClose();
    void helpContentsLinksLeadToSections_data();
    void helpContentsLinksLeadToSections();
    void bothLanguagesHaveTheSameSectionsAndPictures();
    void languageLinkOpensTheOtherPage_data();
    void languageLinkOpensTheOtherPage();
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
    // The match is against a whole label, so this text has to change together with the program's
    // version.
    QVERIFY2(labels.contains("Version: 0.5"), qPrintable(labels.join('|')));
    QVERIFY(about.findChild<QTextBrowser*>()->toPlainText().contains("Kelvra Viewer"));
    pressClose(about);
    QVERIFY(!about.isVisible());
}

void HelpWindowsTest::helpContentsLinksLeadToSections_data() {
    addUserHelpPages();
}

void HelpWindowsTest::helpContentsLinksLeadToSections() {
    QFETCH(QString, page);
    const Links links = linksOf(page);
    // Without this check a page with no links would pass, because the loop would have nothing to
    // test.
    QVERIFY(!links.inPageTargets.isEmpty());
    for (const QString& target : links.inPageTargets)
        QVERIFY2(links.anchors.contains(target), qPrintable(target));
}

// A section or a picture added to one language and not to the other shows up here: the two
// pages have the same sections under the same anchors, in the same order, with the same
// pictures and the same links inside the page.
void HelpWindowsTest::bothLanguagesHaveTheSameSectionsAndPictures() {
    const Links czech = linksOf(CzechHelp);
    const Links english = linksOf(EnglishHelp);
    QVERIFY(czech.sectionHeadings.size() > 1);
    // Heading texts are translated, so only their number can be compared; anchors, image paths and
    // link targets must be identical.
    QCOMPARE(english.sectionHeadings.size(), czech.sectionHeadings.size());
    QCOMPARE(english.anchors, czech.anchors);
    QCOMPARE(english.images, czech.images);
    QCOMPARE(english.inPageTargets, czech.inPageTargets);
}

void HelpWindowsTest::languageLinkOpensTheOtherPage_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("other");
    QTest::newRow("Czech to English") << CzechHelp << "English" << EnglishHelp;
    QTest::newRow("English to Czech") << EnglishHelp << QString::fromUtf8("Česky") << CzechHelp;
}

// The other language is one click away, at the very top of the page.
void HelpWindowsTest::languageLinkOpensTheOtherPage() {
    QFETCH(QString, page);
    QFETCH(QString, caption);
    QFETCH(QString, other);
    HelpWindow help("qrc" + page);
    help.show();
    // The click position below depends on the final layout, which is not settled before the window
    // is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    auto* browser = help.findChild<QTextBrowser*>();
    const QTextBlock first = browser->document()->begin();
    QCOMPARE(first.text(), caption);
    QVERIFY(first.begin().fragment().charFormat().isAnchor());

    QTextCursor link(first);
    // One character in, the cursor stands inside the caption and not on its outer edge. Its
    // rectangle is in viewport coordinates, which is why the click goes to the viewport and not to
    // the browser.
    link.movePosition(QTextCursor::NextCharacter);
    const QPoint place = browser->cursorRect(link).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, place);
    QTRY_COMPARE(browser->source(), QUrl("qrc" + other));
    // The page reached starts with the link back, so coming from the Czech page the text must
    // begin with the Czech caption. The comparison with CzechHelp is by content, since page is a
    // QString.
    QVERIFY(browser->toPlainText().startsWith(page == CzechHelp ? QString::fromUtf8("Česky")
                                                                : QString("English")));
}

void HelpWindowsTest::pageImagesLoad_data() {
    QTest::addColumn<QString>("image");
    for (const char* page : {":/about.html", CzechHelp, EnglishHelp, ":/help/help_targets.html"}) {
        // Binding the loop to a member of the temporary keeps the whole Links object alive until
        // the loop ends. A page without pictures simply adds no row.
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
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("screenshot");
    for (const char* page : {CzechHelp, EnglishHelp}) {
        for (const char* name : {"app_intro", "osc_app", "spectrum_app", "dca_app", "generator_app",
                                 "pwm_app", "record_app"})
            QTest::newRow(qPrintable(QString("%1 %2").arg(page, name)))
                << page << QString(":/help/img/%1.png").arg(name);
    }
}

void HelpWindowsTest::userHelpShowsEveryScreenshot() {
    QFETCH(QString, page);
    QFETCH(QString, screenshot);
    const QStringList images = linksOf(page).images;
    QVERIFY2(images.contains(screenshot), qPrintable(images.join('|')));
}

void HelpWindowsTest::userHelpListsEveryShortcut_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QKeySequence>("keys");
    for (const char* page : {CzechHelp, EnglishHelp}) {
        // Returns a pointer because a plain lambda would return the row by value, and QTestData
        // cannot be copied; callers dereference it to stream in the values.
        const auto row = [page](const char* name) {
            return &QTest::newRow(qPrintable(QString("%1 %2").arg(page, name)));
        };
        *row("start") << page << QKeySequence(ButtonShortcut::Start);
        *row("stop") << page << QKeySequence(ButtonShortcut::Stop);
        *row("single") << page << QKeySequence(ButtonShortcut::Single);
        *row("reset zoom") << page << QKeySequence(ButtonShortcut::ResetZoom);
        *row("connect") << page << QKeySequence(ButtonShortcut::Connect);
        *row("disconnect") << page << QKeySequence(ButtonShortcut::Disconnect);
        *row("help") << page << QKeySequence(QKeySequence::HelpContents);
    }
}

// The table of keys names each key as the buttons' tooltips do; a key changed in the program
// and not in the help leaves its old name behind.
void HelpWindowsTest::userHelpListsEveryShortcut() {
    QFETCH(QString, page);
    QFETCH(QKeySequence, keys);
    QFile file(page);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    // Every table cell is a text block of its own, so walking the blocks collects the cells, and a
    // key name must fill its cell completely to be found.
    QTextBlock block = document.begin();
    QStringList cells;
    for (; block.isValid(); block = block.next())
        cells.append(block.text());
    // Native text depends on the platform, so the page must spell the keys as the system running
    // the test does.
    const QString name = keys.toString(QKeySequence::NativeText);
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
    // The scroll may arrive through the event loop, hence the retry. A section at the very top
    // would leave the value at 0 and time out.
    QTRY_VERIFY(verticalScroll(help)->value() > 0);
    QVERIFY(showsSection(help, target));
}

void HelpWindowsTest::unknownAnchorLeavesView() {
    HelpWindow help(TargetPage);
    help.show();
    // Starts from a scrolled position, since at 0 a wrong jump to the top would go unnoticed.
    help.setAnchor("stm32f303k8_nucleo");
    QTRY_VERIFY(verticalScroll(help)->value() > 0);
    const int shown = verticalScroll(help)->value();
    // Created once the first scroll has arrived, the spy also catches a move away and back that
    // comparing the values would miss.
    QSignalSpy moved(verticalScroll(help), &QScrollBar::valueChanged);
    help.setAnchor("board_without_section");
    help.setAnchor("");
    // A scroll put off to the event loop would have been posted by now.
    QCoreApplication::sendPostedEvents();
    QVERIFY(moved.isEmpty());
    QCOMPARE(verticalScroll(help)->value(), shown);
}

void HelpWindowsTest::closeHidesAndReopensWhereLeft() {
    HelpWindow help(TargetPage);
    help.show();
    help.setAnchor("stm32f303re_nucleo");
    QTRY_VERIFY(verticalScroll(help)->value() > 0);
    // Read only after the scroll has happened; a value of 0 would make the comparison after
    // reopening meaningless.
    const int shown = verticalScroll(help)->value();
    pressClose(help);
    QVERIFY(!help.isVisible());
    help.show();
    QCOMPARE(verticalScroll(help)->value(), shown);
    // URL comparison includes the fragment, so this also shows that setAnchor scrolls without
    // adding "#stm32f303re_nucleo" to the source.
    QCOMPARE(help.findChild<QTextBrowser*>()->source(), QUrl(TargetPage));
}

QTEST_MAIN(HelpWindowsTest)
#include "tst_helpwindows.moc"
