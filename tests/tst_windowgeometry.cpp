#include "Application.h"
#include "ExtendedPlot.h"
#include "MessageBoxCatcher.h"
#include "ScopeWidget.h"
#include "SliderControl.h"
#include "TestStep.h"
#include "WidgetFinder.h"
#include "WindowGeometry.h"

#include <QDir>
#include <QListWidget>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

// The screen of a small laptop, the smallest the viewer is used on at the bench.
const QRect LaptopScreen(0, 0, 1366, 768);
// A 1000 pixel wide oscilloscope window must give its plot at least 600 pixels.
constexpr double PlotShareOfWidth = 0.6;

// Finds the window even before it has been opened, once an Application exists.
ScopeWidget* scopeWindow() {
    return WidgetFinder::topLevel<ScopeWidget>();
}

// Opens the oscilloscope from the main window, as the user does; without a board the main
// window warns, which is answered.
void openScope(const Application& window) {
    // Must be in place before the press, because the warning comes up during it.
    MessageBoxCatcher boxes;
    QVERIFY(WidgetFinder::press(&window, "Oscilloscope"));
}

} // namespace

// The main window and the instrument windows keep their sizes and places from one run to the
// next, and nothing else.
class TestWindowGeometry : public QObject {
    Q_OBJECT

private slots:
    void init();

    void testsKeepTheirSettingsApart();
    void scopeOpensWithRoomForThePlot();
    void scopeOpensAtItsOpeningSizeWithoutStoredGeometry_data();
    void scopeOpensAtItsOpeningSizeWithoutStoredGeometry();
    void geometryIsRestoredAndNothingElse();
};

// Each test starts as on a machine where the viewer never ran.
void TestWindowGeometry::init() {
    // Qt Test calls init() before every test and every data row. This erases the whole store, so
    // it has to be a separate one, which testsKeepTheirSettingsApart() checks.
    QSettings().clear();
}

void TestWindowGeometry::testsKeepTheirSettingsApart() {
    // The native format is a file only on Linux; a file format is what a folder can hold anywhere.
    QCOMPARE(QSettings().format(), QSettings::IniFormat);
    const QString file = QSettings().fileName();
    QVERIFY2(file.startsWith(QDir::tempPath()), qPrintable(file));
    QVERIFY2(!file.startsWith(QDir::homePath()), qPrintable(file));
}

void TestWindowGeometry::scopeOpensWithRoomForThePlot() {
    Application window;
    ScopeWidget* scope = scopeWindow();
    QVERIFY(scope);
    // A fixed screen rectangle keeps the result independent of the machine running the test.
    const QSize opening = WindowGeometry::openingSize(scope, LaptopScreen);
    QVERIFY(opening.width() <= LaptopScreen.width());

    scope->resize(opening);
    scope->show();
    // The plot's width is read only after the window is exposed, when the layout has been applied.
    QVERIFY(QTest::qWaitForWindowExposed(scope));
    QCOMPARE(scope->size(), opening);
    const int plotWidth = scope->findChild<ExtendedPlot*>()->width();
    QVERIFY2(plotWidth >= PlotShareOfWidth * scope->width(),
             qPrintable(QString("plot %1 of %2 pixels").arg(plotWidth).arg(scope->width())));
}

void TestWindowGeometry::scopeOpensAtItsOpeningSizeWithoutStoredGeometry_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("nothing stored") << QByteArray();
    QTest::newRow("unreadable geometry") << QByteArray("not a geometry");
}

void TestWindowGeometry::scopeOpensAtItsOpeningSizeWithoutStoredGeometry() {
    QFETCH(QByteArray, stored);
    // The empty row writes no entry, so the key is absent instead of holding an empty value.
    if (!stored.isEmpty())
        QSettings().setValue("windows/ScopeWidget", stored);

    Application window;
    window.show();
    STEP(openScope(window));
    ScopeWidget* scope = scopeWindow();
    QVERIFY(scope && scope->isVisible());
    QCOMPARE(scope->size(),
             WindowGeometry::openingSize(scope, scope->screen()->availableGeometry()));
}

void TestWindowGeometry::geometryIsRestoredAndNothingElse() {
    const QRect mainPlace(60, 50, 480, 320);
    // Declared outside the block because the second run compares against it after the first run's
    // windows are gone.
    QRect scopePlace;
    {
        Application window;
        window.show();
        window.setGeometry(mainPlace);
        STEP(openScope(window));
        ScopeWidget* scope = scopeWindow();
        QVERIFY(scope);
        // Built up from the minimum size, so that the window need not be enlarged to fit its
        // contents.
        scopePlace = QRect(QPoint(30, 40), scope->minimumSizeHint() + QSize(37, 23));
        scope->setGeometry(scopePlace);
        QCOMPARE(scope->geometry(), scopePlace);

        // Both values differ from the starting values of 1.5 and 1024 expected below, so a slider
        // that was restored would show.
        scope->findChild<SliderControl*>("triggerSlider")->setValue(2.5f);
        scope->findChild<SliderControl*>("bufferSlider")->setValue(4000.0f);
        auto* ports = window.findChild<QListWidget*>();
        ports->setCurrentRow(ports->count() - 1);
        // The user closes the oscilloscope, then the main window.
        scope->close();
        window.close();
    }

    Application window;
    window.show();
    QCOMPARE(window.geometry(), mainPlace);
    STEP(openScope(window));
    ScopeWidget* scope = scopeWindow();
    QVERIFY(scope && scope->isVisible());
    QCOMPARE(scope->geometry(), scopePlace);

    QCOMPARE(scope->findChild<SliderControl*>("triggerSlider")->getValue(), 1.5f);
    QCOMPARE(scope->findChild<SliderControl*>("bufferSlider")->getValue(), 1024.0f);
    QVERIFY(window.findChild<QListWidget*>()->selectedItems().isEmpty());
    // Looks at everything stored, so any setting kept outside the windows group fails the test by
    // its key.
    for (const QString& key : QSettings().allKeys())
        QVERIFY2(key.startsWith("windows/"), qPrintable(key));
}

QTEST_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
