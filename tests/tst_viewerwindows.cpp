#include "Application.h"
#include "HelpWindow.h"

#include <QApplication>
#include <QMenu>
#include <QTextBrowser>
#include <QtTest>

namespace {

const char* const HelpPage = "qrc:/help/help.html";

// The viewer's own windows: the main window, the instruments, their recorders and spectrum, the
// about and help windows; not the menus, which are top-level widgets too.
QWidgetList viewerWindows() {
    QWidgetList windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowType() == Qt::Window && !qobject_cast<QMenu*>(widget))
            windows.append(widget);
    }
    return windows;
}

HelpWindow* userHelp() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* help = qobject_cast<HelpWindow*>(widget);
        if (help && help->findChild<QTextBrowser*>()->source() == QUrl(HelpPage))
            return help;
    }
    return nullptr;
}

// Each instrument with its secondary windows, the about window and the two help pages.
constexpr int FewestWindows = 12;

} // namespace

class ViewerWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void everyWindowShowsTheViewersIcon();
    void f1OpensTheHelpFromEveryWindow();
};

void ViewerWindowsTest::everyWindowShowsTheViewersIcon() {
    Application application;
    const QWidgetList windows = viewerWindows();
    QVERIFY(windows.size() >= FewestWindows);
    for (QWidget* window : windows) {
        const QIcon icon = window->windowIcon();
        QVERIFY2(!icon.isNull(), qPrintable(window->metaObject()->className()));
        // Sharp in a title bar and in a task switcher alike.
        const QList<QSize> sizes = icon.availableSizes();
        QVERIFY2(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(256, 256)),
                 qPrintable(window->metaObject()->className()));
    }
}

void ViewerWindowsTest::f1OpensTheHelpFromEveryWindow() {
    Application application;
    application.show();
    HelpWindow* help = userHelp();
    QVERIFY(help);
    const QWidgetList windows = viewerWindows();
    QVERIFY(windows.size() >= FewestWindows);
    for (QWidget* window : windows) {
        const QByteArray name =
            window->metaObject()->className() + (' ' + window->windowTitle().toUtf8());
        help->hide();
        window->show();
        window->activateWindow();
        QVERIFY2(QTest::qWaitForWindowActive(window), name.constData());

        QTest::keyClick(window, Qt::Key_F1);
        QTRY_VERIFY2(help->isVisible(), name.constData());
        if (window != &application && window != help)
            window->hide();
    }
}

QTEST_MAIN(ViewerWindowsTest)
#include "tst_viewerwindows.moc"
