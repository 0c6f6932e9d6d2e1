#include "AboutWindow.h"
#include "HelpWindow.h"

#include <QFile>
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

void pressClose(QWidget& window) {
    QTest::mousePress(window.findChild<QPushButton*>(), Qt::LeftButton);
}

struct Links {
    QStringList anchors;
    QStringList inPageTargets;
};

Links linksOf(const QString& resource) {
    QFile file(resource);
    file.open(QIODevice::ReadOnly);
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    Links links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            links.anchors += format.anchorNames();
            if (format.anchorHref().startsWith('#'))
                links.inPageTargets.append(format.anchorHref().mid(1));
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
    QVERIFY2(labels.contains("Version: 0.5"), qPrintable(labels.join('|')));
    QVERIFY(about.findChild<QTextBrowser*>()->toPlainText().contains("Kelvra Viewer"));
    pressClose(about);
    QVERIFY(!about.isVisible());
}

void HelpWindowsTest::helpContentsLinksLeadToSections() {
    const Links links = linksOf(":/help/help.html");
    QVERIFY(!links.inPageTargets.isEmpty());
    for (const QString& target : links.inPageTargets)
        QVERIFY2(links.anchors.contains(target), qPrintable(target));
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
    QTRY_VERIFY(verticalScroll(help)->value() > 0);
    const auto* browser = help.findChild<QTextBrowser*>();
    const QString topLine = browser->cursorForPosition(QPoint(4, 4)).block().text();
    // The last sections may not reach the top when the page ends below them.
    if (verticalScroll(help)->value() < verticalScroll(help)->maximum())
        QCOMPARE(topLine, target);
}

void HelpWindowsTest::unknownAnchorLeavesView() {
    HelpWindow help(TargetPage);
    help.show();
    help.setAnchor("stm32f303k8_nucleo");
    QTRY_VERIFY(verticalScroll(help)->value() > 0);
    const int shown = verticalScroll(help)->value();
    help.setAnchor("board_without_section");
    help.setAnchor("");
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
    QCOMPARE(verticalScroll(help)->value(), shown);
    QCOMPARE(help.findChild<QTextBrowser*>()->source(), QUrl(TargetPage));
}

QTEST_MAIN(HelpWindowsTest)
#include "tst_helpwindows.moc"
