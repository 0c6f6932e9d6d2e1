// Mouse moves with a held button reach the widget only through the window system path.
#define QTEST_QPA_MOUSE_HANDLING

#include "CapturePayload.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "ExtendedPlot.h"
#include "OpenWatcher.h"
#include "PlotWindow.h"
#include "Protocol.h"
#include "TestStep.h"
#include "TraceGraph.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QRubberBand>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using CapturePayload::analogFrames;
using CapturePayload::bytes;
using CapturePayload::descriptor;

namespace {

// Third argument of `descriptor`, after the channel count and the bytes per sample.
constexpr int Analog = 0;
constexpr int Digital = 1;

// The order counts: the tests reach "Show points" as `actions().at(1)`, and they cut the standard
// entries off an opened menu's list by the size of this one.
const QStringList MenuEntries = {"Reset zoom",   "Show points",       "Store data",
                                 "Add X cursor", "Add Y cursor",      "Add XY cursors",
                                 "Hide cursors", "Remove all cursors"};

// A copy of an axis range taken at one moment, so that a later state of the same axis can be
// compared with it.
struct Range {
    double lower;
    double upper;
};

Range rangeOf(const QCPAxis* axis) {
    return {axis->range().lower, axis->range().upper};
}

// A macro and not a function, because a failing QCOMPARE returns from the function it stands in,
// which has to be the test itself. The `do ... while (false)` makes the two comparisons one
// statement, so that `rightButtonClickOrZoom` can use it between `if` and `else` without braces.
// The conversion to double lets callers pass plain integers, as QCOMPARE wants the same type on
// both sides.
#define COMPARE_RANGE(axis, expectedLower, expectedUpper)                                          \
    do {                                                                                           \
        QCOMPARE((axis)->range().lower, double(expectedLower));                                    \
        QCOMPARE((axis)->range().upper, double(expectedUpper));                                    \
    } while (false)

void rightDrag(ExtendedPlot& plot, QPoint from, QPoint to) {
    QTest::mousePress(&plot, Qt::RightButton, Qt::NoModifier, from);
    // With equal points no move is sent at all, which makes this a plain right click.
    // `chooseFromMenu` and the menu tests use it that way.
    if (to != from)
        QTest::mouseMove(&plot, to);
    QTest::mouseRelease(&plot, Qt::RightButton, Qt::NoModifier, to);
}

void leftDrag(ExtendedPlot& plot, QPoint from, QPoint to) {
    QTest::mousePress(&plot, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&plot, to);
    QTest::mouseRelease(&plot, Qt::LeftButton, Qt::NoModifier, to);
}

// The angle is in eighths of a degree, so 120 is one 15 degree notch of a common mouse wheel and
// 240 is two. `sendEvent` delivers directly, so the plot has handled the event when this returns.
void wheel(ExtendedPlot& plot, QPoint at, int angle) {
    QWheelEvent event(at, plot.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &event);
}

// A right click at the point, choosing the entry of the menu that opens.
void chooseFromMenu(ExtendedPlot& plot, QPoint at, const QString& entry) {
    // The watcher has to be in place before the click, since it acts on the menu while that is
    // open. The entry is captured by value, so the callback holds its own copy.
    const OpenWatcher watcher =
        OpenWatcher::onPopup([entry](QMenu* menu) { clickMenuEntry(menu, entry); });
    rightDrag(plot, at, at);
    // A failure here leaves this helper and not the calling test, which is why the tests call it
    // through STEP.
    QVERIFY(watcher.acted());
}

// The three ways in which a user takes the view away from `lazyZoomX` and `lazyZoomY`. They form
// the rows of `lazyZoomFollowsUntilTheUserTakesOver`.
enum class UserGesture { RubberBand, Wheel, Pan };

void performGesture(ExtendedPlot& plot, UserGesture gesture) {
    switch (gesture) {
    case UserGesture::RubberBand:
        // 100 pixels across and 120 down, far beyond the few pixels that still count as a click,
        // so both axes zoom.
        rightDrag(plot, QPoint(150, 80), QPoint(250, 200));
        break;
    case UserGesture::Wheel:
        wheel(plot, QPoint(200, 150), 120);
        break;
    case UserGesture::Pan:
        leftDrag(plot, QPoint(200, 150), QPoint(260, 170));
        break;
    }
}

// One capture decoded by the real data set from a payload of the given buffers.
struct Capture {
    // Codes from 0 to 4096 stand for 0 to 3.3 V. The 4 is the display distance between
    // neighbouring streams: stream 0 is drawn at offset 0.0, stream 1 at 4.0 and stream 2 at 8.0.
    // The 1.0 is the sampling frequency, which puts sample i at key i.
    Capture() : converter(0, 4096, 0.0f, 3.3f), dataSet(4, 1.0) {}

    // May be called repeatedly; each payload replaces the streams of the one before. The transfer
    // lives just for this call, while the converter lasts as long as the data set beside it.
    void input(const QByteArray& payload) {
        auto transfer = CapturePayload::transfer(payload);
        dataSet.dataInput(transfer.get(), &converter);
    }

    DataConverter converter;
    DataSet dataSet;
};

// Copies the values out of the graph's container, which keeps its points sorted by key. The result
// therefore lines up with that of `keys` for the same graph.
QVector<double> values(const QCPGraph* graph) {
    QVector<double> result;
    for (const QCPGraphData& point : *graph->data())
        result.append(point.value);
    return result;
}

QVector<double> keys(const QCPGraph* graph) {
    QVector<double> result;
    for (const QCPGraphData& point : *graph->data())
        result.append(point.key);
    return result;
}

// Shifts the samples and does not multiply them: the caller passes values that have already been
// through the converter.
QVector<double> scaled(const QVector<double>& samples, double offset) {
    QVector<double> result;
    for (double sample : samples)
        result.append(sample + offset);
    return result;
}

// Eight step traces of one byte stream: bit i sits at i * 0.5 plus the stream's offset, 0.25
// higher where the bit is set.
QVector<double> logicLine(const QVector<int>& samples, int bit, double offset) {
    // For example, byte 0xA5 at offset 8.0 gives 0.25 + 1.0 + 8.0 = 9.25 for bit 2, which is set,
    // and 0.0 + 0.5 + 8.0 = 8.5 for bit 1, which is clear. With the whole offsets used here these
    // quarters are exact in binary, so comparing them meets no rounding.
    QVector<double> result;
    for (int byte : samples)
        result.append(((byte >> bit) & 1 ? 0.25 : 0.0) + bit * 0.5 + offset);
    return result;
}

} // namespace

// Lets QtTest keep the enum in its data table, for `addColumn` and `QFETCH`. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(UserGesture)

class ExtendedPlotTest : public QObject {
    Q_OBJECT
private slots:
    void contextMenuEntries();
    void lazyZoomFollowsUntilTheUserTakesOver_data();
    void lazyZoomFollowsUntilTheUserTakesOver();
    void lazyZoomOrdersAndIgnoresRanges();
    void resetZoomBeforeAnyData();
    void resetZoomToCorners();
    void rightButtonClickOrZoom_data();
    void rightButtonClickOrZoom();
    void rubberBandFollowsTheMouse();
    void rightClickOpensMenuAtThePointer();
    void ownerEntriesComeBeforeThePlotsOwn();
    void showPoints();
    void setDataSetAnalogAndDigital();
    void setDataSetReusesGraphs();
    void setDataSetPairsUpToTheShorterLength();
    void setDataSetColoursCountDigitalStreams();
    void setDataSetWithoutStreams();
    void setDataSetGivesNewGraphsMarkers();
    void thousandsOfGraphsComeAndGo();
    void requestedRedrawsFollowTheScreensFrames();
    void denseTracesDrawnWithoutAntialiasing_data();
    void denseTracesDrawnWithoutAntialiasing();
    void frameShowsWhatAFullDrawingShows_data();
    void frameShowsWhatAFullDrawingShows();
    void paintedPictureIsWhatThePlotDraws_data();
    void paintedPictureIsWhatThePlotDraws();
    void partPaintedIsThatPartOfTheWhole();
};

void ExtendedPlotTest::contextMenuEntries() {
    ExtendedPlot plot;
    QMenu* menu = plot.getContextMenu();

    QCOMPARE(menu->title(), QString("Context menu"));
    // The menu as handed out holds just these eight entries. The separator and "Save image…"
    // appear in the list of an opened menu, as `rightClickOpensMenuAtThePointer` checks.
    QCOMPARE(menuEntries(menu), MenuEntries);
    for (QAction* action : menu->actions())
        QCOMPARE(action->isCheckable(), action->text() == "Show points");
    QVERIFY(!menu->actions().at(1)->isChecked());
}

void ExtendedPlotTest::lazyZoomFollowsUntilTheUserTakesOver_data() {
    QTest::addColumn<UserGesture>("gesture");
    QTest::newRow("rubber band") << UserGesture::RubberBand;
    QTest::newRow("wheel") << UserGesture::Wheel;
    QTest::newRow("left-button pan") << UserGesture::Pan;
}

void ExtendedPlotTest::lazyZoomFollowsUntilTheUserTakesOver() {
    QFETCH(UserGesture, gesture);
    ExtendedPlot plot;
    showPlot(plot);

    plot.lazyZoomX(0, 10);
    plot.lazyZoomY(0, 3.3);
    plot.replot();
    COMPARE_RANGE(plot.xAxis, 0, 10);
    COMPARE_RANGE(plot.yAxis, 0, 3.3);

    performGesture(plot, gesture);
    const Range userX = rangeOf(plot.xAxis);
    const Range userY = rangeOf(plot.yAxis);
    // Guards the checks below: had the gesture left the x range alone, finding it unchanged later
    // would prove nothing.
    QVERIFY(userX.lower != 0 || userX.upper != 10);

    // New data keeps proposing views; the user's view stays.
    plot.lazyZoomX(0, 20);
    plot.lazyZoomY(-1, 5);
    COMPARE_RANGE(plot.xAxis, userX.lower, userX.upper);
    COMPARE_RANGE(plot.yAxis, userY.lower, userY.upper);

    // The reset goes to the latest proposals, 0 to 20 and -1 to 5, although neither has been on
    // the screen so far. It also gives the view back to the plot, so the next proposal takes
    // effect at once.
    STEP(chooseFromMenu(plot, QPoint(200, 150), "Reset zoom"));
    COMPARE_RANGE(plot.xAxis, 0, 20);
    COMPARE_RANGE(plot.yAxis, -1, 5);

    plot.lazyZoomX(0, 30);
    COMPARE_RANGE(plot.xAxis, 0, 30);
}

void ExtendedPlotTest::lazyZoomOrdersAndIgnoresRanges() {
    ExtendedPlot plot;
    // Ends given in the wrong order are swapped, so this shows 0 to 10 and not a reversed axis.
    plot.lazyZoomX(10, 0);
    COMPARE_RANGE(plot.xAxis, 0, 10);

    // Equal ends are no range: the axis stays, and the view is still the plot's own.
    plot.lazyZoomX(5, 5);
    COMPARE_RANGE(plot.xAxis, 0, 10);
    // Had the empty range above counted as a user's choice, this proposal would be held back.
    plot.lazyZoomX(0, 4);
    COMPARE_RANGE(plot.xAxis, 0, 4);
}

void ExtendedPlotTest::resetZoomBeforeAnyData() {
    ExtendedPlot plot;
    showPlot(plot);
    const Range startX = rangeOf(plot.xAxis);
    const Range startY = rangeOf(plot.yAxis);

    // Two notches, to move the view away from its start with no proposal made yet. The reset then
    // has to fall back on the ranges the plot began with.
    wheel(plot, QPoint(200, 150), 240);
    QVERIFY(plot.xAxis->range().upper != startX.upper);

    STEP(chooseFromMenu(plot, QPoint(200, 150), "Reset zoom"));
    COMPARE_RANGE(plot.xAxis, startX.lower, startX.upper);
    COMPARE_RANGE(plot.yAxis, startY.lower, startY.upper);

    // The reset also ended the user's hold on the view, so the first proposal is shown directly.
    plot.lazyZoomX(0, 2);
    COMPARE_RANGE(plot.xAxis, 0, 2);
}

void ExtendedPlotTest::resetZoomToCorners() {
    ExtendedPlot plot;
    showPlot(plot);
    // Puts the view in the user's hands, so that the proposal after the reset shows whether
    // `resetZoom` releases it.
    wheel(plot, QPoint(200, 150), 120);

    // The arguments are two opposite corners, x before y: (0, 3.3) at the top left and (100, 0) at
    // the bottom right. The y ends arrive in descending order and still give the range 0 to 3.3.
    plot.resetZoom(0, 3.3, 100, 0);
    COMPARE_RANGE(plot.xAxis, 0, 100);
    COMPARE_RANGE(plot.yAxis, 0, 3.3);
    plot.lazyZoomY(0, 1);
    COMPARE_RANGE(plot.yAxis, 0, 1);
}

// The limit is 3 pixels and applies to each axis by itself. A move of (2, 2) is still a click,
// although its parts add up to 4, while (3, 0) zooms x and leaves y as it was. The last row drags
// backwards, which has to give an ordered range too.
void ExtendedPlotTest::rightButtonClickOrZoom_data() {
    QTest::addColumn<QPoint>("movement");
    QTest::addColumn<bool>("menuOpens");
    QTest::addColumn<bool>("xZooms");
    QTest::addColumn<bool>("yZooms");

    QTest::newRow("still") << QPoint(0, 0) << true << false << false;
    QTest::newRow("2 right, 2 down") << QPoint(2, 2) << true << false << false;
    QTest::newRow("2 left, 2 up") << QPoint(-2, -2) << true << false << false;
    QTest::newRow("3 right") << QPoint(3, 0) << false << true << false;
    QTest::newRow("3 down") << QPoint(0, 3) << false << false << true;
    QTest::newRow("wide and flat") << QPoint(120, 0) << false << true << false;
    QTest::newRow("down and right") << QPoint(100, 80) << false << true << true;
    QTest::newRow("up and left") << QPoint(-100, -80) << false << true << true;
}

void ExtendedPlotTest::rightButtonClickOrZoom() {
    QFETCH(QPoint, movement);
    QFETCH(bool, menuOpens);
    QFETCH(bool, xZooms);
    QFETCH(bool, yZooms);

    ExtendedPlot plot;
    showPlot(plot);
    plot.lazyZoomX(0, 10);
    plot.lazyZoomY(0, 3.3);
    // Settles the layout, so that the pixels converted below refer to the axis rectangle the drag
    // will meet. It also comes before the spy, which must not count it.
    plot.replot();
    const QPoint from(220, 160);
    const QPoint to = from + movement;
    // The expected ends are worked out before the drag, because afterwards the same pixels mean
    // other coordinates.
    const double left = plot.xAxis->pixelToCoord(std::min(from.x(), to.x()));
    const double right = plot.xAxis->pixelToCoord(std::max(from.x(), to.x()));
    const double top = plot.yAxis->pixelToCoord(std::min(from.y(), to.y()));
    // Pixels grow downwards while y values grow upwards, so the larger pixel gives the lower end
    // of the y range.
    const double bottom = plot.yAxis->pixelToCoord(std::max(from.y(), to.y()));
    QSignalSpy replots(&plot, &QCustomPlot::afterReplot);

    // Closes a menu that opens, so that the test can go on. In the rows that zoom it has nothing
    // to do, and `acted()` stays false.
    const OpenWatcher watcher = OpenWatcher::onPopup([](QMenu* menu) { menu->close(); });
    rightDrag(plot, from, to);

    QCOMPARE(watcher.acted(), menuOpens);
    if (xZooms)
        COMPARE_RANGE(plot.xAxis, left, right);
    else
        COMPARE_RANGE(plot.xAxis, 0, 10);
    if (yZooms)
        COMPARE_RANGE(plot.yAxis, bottom, top);
    else
        COMPARE_RANGE(plot.yAxis, 0, 3.3);
    QVERIFY(!plot.findChild<QRubberBand*>()->isVisible());
    // A zoom costs one replot, even when both axes change, and it is finished when the release
    // returns. A click costs none.
    QCOMPARE(replots.count(), menuOpens ? 0 : 1);

    // Whatever happened, the plot is ready for the next gesture.
    rightDrag(plot, QPoint(150, 100), QPoint(250, 200));
    // The second drag is 100 pixels wide, so the upper end of x has to drop below where the first
    // gesture left it: `right` after a zoom, otherwise 10.
    QVERIFY(plot.xAxis->range().upper < (xZooms ? right : 10.0));
}

void ExtendedPlotTest::rubberBandFollowsTheMouse() {
    ExtendedPlot plot;
    showPlot(plot);
    auto* band = plot.findChild<QRubberBand*>();
    QVERIFY(!band->isVisible());

    QTest::mousePress(&plot, Qt::RightButton, Qt::NoModifier, QPoint(200, 150));
    QVERIFY(band->isVisible());
    QTest::mouseMove(&plot, QPoint(150, 190));
    // The mouse went left and down from the press at (200, 150), so the press is now the top right
    // corner. The band has to be put in order: a rectangle with negative width would not show.
    // Both corner points belong to the QRect, which makes it 51 by 41 pixels.
    QCOMPARE(band->geometry(), QRect(QPoint(150, 150), QPoint(200, 190)));
    QTest::mouseMove(&plot, QPoint(260, 100));
    // Now the mouse is to the right and above, so the press point has become the bottom left
    // corner.
    QCOMPARE(band->geometry(), QRect(QPoint(200, 100), QPoint(260, 150)));
    QTest::mouseRelease(&plot, Qt::RightButton, Qt::NoModifier, QPoint(260, 100));
    QVERIFY(!band->isVisible());
}

void ExtendedPlotTest::rightClickOpensMenuAtThePointer() {
    ExtendedPlot plot;
    showPlot(plot);
    const QPoint at(120, 70);
    QPoint openedAt;
    QStringList entries;
    // Position and entries are read inside the callback, while the menu is still open. The
    // variables it refers to are declared before the watcher and so outlive it.
    const OpenWatcher watcher = OpenWatcher::onPopup([&](QMenu* menu) {
        openedAt = menu->pos();
        entries = menuEntries(menu);
        menu->close();
    });
    rightDrag(plot, at, at);

    QVERIFY(watcher.acted());
    QCOMPARE(openedAt, plot.mapToGlobal(at));
    // The plot's own additions follow behind a separator.
    QCOMPARE(entries, MenuEntries + QStringList({QString(), "Save image…"}));
}

// Entries that an owner appends, even after the menu has been open once, keep their place right
// behind the standard ones; the plot's own additions stay last.
void ExtendedPlotTest::ownerEntriesComeBeforeThePlotsOwn() {
    ExtendedPlot plot;
    showPlot(plot);
    // The owner adds to the same menu object that later opens, so his entries need no further
    // registration.
    QMenu* menu = plot.getContextMenu();
    menu->addSeparator();
    menu->addAction("First owner entry");
    QStringList entries;
    // Each call sets up a fresh watcher for one opening and tells whether a menu came up. The list
    // seen in it is left in `entries`.
    auto openMenu = [&plot, &entries] {
        const OpenWatcher watcher = OpenWatcher::onPopup([&entries](QMenu* shown) {
            entries = menuEntries(shown);
            shown->close();
        });
        rightDrag(plot, QPoint(100, 100), QPoint(100, 100));
        return watcher.acted();
    };

    QVERIFY(openMenu());
    QCOMPARE(entries.mid(MenuEntries.size()),
             (QStringList{QString(), "First owner entry", QString(), "Save image…"}));

    // The menu has been open once by now. If that opening had left "Save image…" behind in it,
    // this entry would land after it.
    menu->addAction("Second owner entry");
    QVERIFY(openMenu());
    QCOMPARE(entries.mid(MenuEntries.size()),
             (QStringList{QString(), "First owner entry", "Second owner entry", QString(),
                          "Save image…"}));
}

void ExtendedPlotTest::showPoints() {
    ExtendedPlot plot;
    showPlot(plot);
    plot.addGraph();
    plot.addGraph();
    QAction* entry = plot.getContextMenu()->actions().at(1);
    QSignalSpy replots(&plot, &QCustomPlot::afterReplot);
    QSignalSpy triggered(entry, &QAction::triggered);

    STEP(chooseFromMenu(plot, QPoint(200, 150), "Show points"));
    QVERIFY(entry->isChecked());
    for (int i = 0; i < plot.graphCount(); ++i) {
        QCOMPARE(plot.graph(i)->scatterStyle().shape(), QCPScatterStyle::ssDisc);
        QCOMPARE(plot.graph(i)->scatterStyle().size(), 5.0);
    }
    // One replot for the switch as a whole, not one for each of the two graphs.
    QCOMPARE(replots.count(), 1);

    STEP(chooseFromMenu(plot, QPoint(200, 150), "Show points"));
    QVERIFY(!entry->isChecked());
    for (int i = 0; i < plot.graphCount(); ++i)
        QCOMPARE(plot.graph(i)->scatterStyle().shape(), QCPScatterStyle::ssNone);
    QCOMPARE(replots.count(), 2);

    // The owner's switch sets the entry without triggering it and leaves the replot to him.
    triggered.clear();
    plot.setShowPoints(true);
    QVERIFY(entry->isChecked());
    QVERIFY(triggered.isEmpty());
    QCOMPARE(plot.graph(1)->scatterStyle().shape(), QCPScatterStyle::ssDisc);
    QCOMPARE(replots.count(), 2);
}

void ExtendedPlotTest::setDataSetAnalogAndDigital() {
    // Buffer 0: two analog channels; buffer 1: one digital channel, one byte per sample.
    const QVector<int> codesA = {0, 1024, 2048, 4095};
    // The reverse of channel A, so that mixed up channels or a reversed order of samples would
    // show.
    const QVector<int> codesB = {4095, 2048, 1024, 0};
    // All bits clear, all set, a mixed pattern and the lowest bit alone, so the eight lines differ
    // from one another only where their bits do.
    const QVector<int> logic = {0x00, 0xFF, 0xA5, 0x01};
    Capture capture;
    // The payload starts with the number of buffers, followed by one descriptor for each and then
    // the data of the buffers in the same order.
    capture.input(bytes({2, descriptor(2, 2, Analog), descriptor(1, 1, Digital)}) +
                  analogFrames({codesA, codesB}) + bytes({logic[0], logic[1], logic[2], logic[3]}));
    QCOMPARE(capture.dataSet.length(), 3);
    const QVector<double> xAxis = *capture.dataSet.getXAxis();

    ExtendedPlot plot;
    QSignalSpy replots(&plot, &QCustomPlot::afterReplot);
    plot.setDataSet(&capture.dataSet);

    // Two analog streams with one graph each and one digital stream with eight: 2 + 8 = 10.
    QCOMPARE(plot.graphCount(), 10);
    // Graphs of the kind that draws dense traces cheaply, also those that owners add.
    for (int i = 0; i < plot.graphCount(); ++i)
        QVERIFY(qobject_cast<TraceGraph*>(plot.graph(i)));
    QVERIFY(qobject_cast<TraceGraph*>(plot.addGraph()));
    // Takes away the graph added for the check, leaving the ten that belong to the data set.
    plot.removeGraph(plot.graphCount() - 1);
    const QColor blue(0, 0, 255);
    const QColor darkGreen(0, 128, 0);
    QCOMPARE(plot.graph(0)->pen().color(), blue);
    QCOMPARE(plot.graph(1)->pen().color(), darkGreen);
    for (int stream = 0; stream < 2; ++stream) {
        QCOMPARE(plot.graph(stream)->lineStyle(), QCPGraph::lsLine);
        QCOMPARE(keys(plot.graph(stream)), xAxis);
        QCOMPARE(values(plot.graph(stream)), *capture.dataSet.getData(stream)->getDouble());
    }
    // The analog stream of channel B carries its display offset in its samples.
    QCOMPARE(values(plot.graph(1)).first(), capture.converter.fromDevice(4095) + 4.0);
    const double digitalOffset = capture.dataSet.getData(2)->getOffset();
    // The digital stream is the third one: 2 * 4 = 8.0.
    QCOMPARE(digitalOffset, 8.0);
    for (int bit = 0; bit < 8; ++bit) {
        const QCPGraph* line = plot.graph(2 + bit);
        QCOMPARE(line->lineStyle(), QCPGraph::lsStepCenter);
        QCOMPARE(line->pen().color(), QColor(Qt::black));
        QCOMPARE(keys(line), xAxis);
        QCOMPARE(values(line), logicLine(logic, bit, digitalOffset));
    }
    // `setDataSet` fills the graphs and leaves drawing them to the caller.
    QVERIFY(replots.isEmpty());
}

void ExtendedPlotTest::setDataSetReusesGraphs() {
    Capture capture;
    capture.input(bytes({2, descriptor(2, 2, Analog), descriptor(1, 1, Digital)}) +
                  analogFrames({{1, 2, 3, 4}, {5, 6, 7, 8}}) + bytes({1, 2, 3, 4}));
    ExtendedPlot plot;
    plot.setDataSet(&capture.dataSet);
    QCPGraph* first = plot.graph(0);

    // One analog channel with more samples: one graph, the same object, all points new.
    const QVector<int> codes = {100, 200, 300, 400, 500, 600};
    capture.input(bytes({1, descriptor(1, 2, Analog)}) + analogFrames({codes}));
    plot.setDataSet(&capture.dataSet);
    QCOMPARE(plot.graphCount(), 1);
    // Shrinking from ten graphs to one keeps the first object, so pointers to it that an owner
    // holds stay valid.
    QCOMPARE(plot.graph(0), first);
    QCOMPARE(values(first), *capture.dataSet.getData(0)->getDouble());
    QCOMPARE(keys(first), *capture.dataSet.getXAxis());

    // The same size again: the points are rewritten in place.
    const QVector<int> next = {4000, 3000, 2000, 1000, 0, 50};
    capture.dataSet.setSamplingFrequency(2.0);
    capture.input(bytes({1, descriptor(1, 2, Analog)}) + analogFrames({next}));
    plot.setDataSet(&capture.dataSet);
    QCOMPARE(plot.graph(0), first);
    QCOMPARE(values(first), *capture.dataSet.getData(0)->getDouble());
    QCOMPARE(keys(first), *capture.dataSet.getXAxis());
    // The sixth sample has index 5, and 5 / 2.0 = 2.5. With the values alone rewritten, the last
    // key would still be 5.
    QCOMPARE(keys(first).last(), 2.5);
}

void ExtendedPlotTest::setDataSetPairsUpToTheShorterLength() {
    // Two bytes per digital sample make the byte stream twice as long as the x axis.
    Capture capture;
    capture.input(bytes({2, descriptor(1, 2, Analog), descriptor(1, 2, Digital)}) +
                  analogFrames({{10, 20, 30}}) + bytes({1, 2, 3, 4, 5, 6}));
    QCOMPARE(capture.dataSet.getXAxis()->size(), 3);
    QCOMPARE(capture.dataSet.getData(1)->getBits()->size(), 6);

    ExtendedPlot plot;
    plot.setDataSet(&capture.dataSet);

    QCOMPARE(plot.graphCount(), 9);
    // Expects the first three bytes of six, one for each x value. The offset 4.0 is that of stream
    // 1.
    for (int bit = 0; bit < 8; ++bit)
        QCOMPARE(values(plot.graph(1 + bit)), logicLine({1, 2, 3}, bit, 4.0));
}

void ExtendedPlotTest::setDataSetColoursCountDigitalStreams() {
    Capture capture;
    capture.input(bytes({2, descriptor(1, 1, Digital), descriptor(1, 2, Analog)}) +
                  bytes({0x0F, 0xF0}) + analogFrames({{1000, 3000}}));
    ExtendedPlot plot;
    plot.setDataSet(&capture.dataSet);

    QCOMPARE(plot.graphCount(), 9);
    // Colours go by stream and not by graph. The analog stream is number 1, so it gets the second
    // colour although its graph has index 8, behind the eight of the digital stream.
    QCOMPARE(plot.graph(8)->pen().color(), QColor(0, 128, 0));
    QCOMPARE(values(plot.graph(8)),
             scaled({capture.converter.fromDevice(1000), capture.converter.fromDevice(3000)}, 4.0));
    QCOMPARE(values(plot.graph(0)), logicLine({0x0F, 0xF0}, 0, 0.0));
}

void ExtendedPlotTest::setDataSetWithoutStreams() {
    ExtendedPlot plot;
    plot.addGraph();
    plot.addGraph();
    DataSet empty(2, 1.0);

    // With no streams, the graphs that were there before have to go as well.
    plot.setDataSet(&empty);

    QCOMPARE(plot.graphCount(), 0);
}

void ExtendedPlotTest::setDataSetGivesNewGraphsMarkers() {
    Capture capture;
    capture.input(bytes({1, descriptor(1, 2, Analog)}) + analogFrames({{1, 2}}));
    ExtendedPlot plot;
    plot.setDataSet(&capture.dataSet);
    // Set while there is a single graph. The two that the next capture adds must take over the
    // marker style on being created.
    plot.setShowPoints(true);

    capture.input(bytes({1, descriptor(3, 2, Analog)}) + analogFrames({{1, 2}, {3, 4}, {5, 6}}));
    plot.setDataSet(&capture.dataSet);

    QCOMPARE(plot.graphCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(plot.graph(i)->scatterStyle().shape(), QCPScatterStyle::ssDisc);
        QCOMPARE(plot.graph(i)->scatterStyle().size(), 5.0);
        QCOMPARE(plot.graph(i)->pen().color(), ExtendedPlot::graph_colors[i]);
    }
    QCOMPARE(plot.graph(2)->pen().color(), QColor(128, 0, 128));
}

// A capture may declare up to 255 buffers of 15 digital channels, even without a data byte, and
// every digital channel makes eight graphs. Graphs listed in the (hidden) legend made adding,
// removing and destroying them cost the square of their number: minutes for this many.
// A capture of every digital channel the header can describe gives a graph per bit; a capture
// of one channel after it leaves one. How long that takes is measured by the plot's benchmark.
void ExtendedPlotTest::thousandsOfGraphsComeAndGo() {
    constexpr int Buffers = 32;
    constexpr int GraphCount = Buffers * 15 * 8;
    Capture many;
    many.input(char(Buffers) + QByteArray(Buffers, descriptor(15, 1, Digital)));
    Capture one;
    one.input(bytes({1, descriptor(1, 2, Analog)}) + analogFrames({{1, 2}}));

    ExtendedPlot plot;
    plot.setDataSet(&many.dataSet);
    QCOMPARE(plot.graphCount(), GraphCount);
    QCOMPARE(plot.legend->itemCount(), 0);
    plot.setDataSet(&one.dataSet);
    QCOMPARE(plot.graphCount(), 1);
    plot.setDataSet(&many.dataSet);
    QCOMPARE(plot.graphCount(), GraphCount);
}

// Requests faster than the screen shows frames are drawn together, and no two drawings fall
// into one frame.
void ExtendedPlotTest::requestedRedrawsFollowTheScreensFrames() {
    ExtendedPlot plot;
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> drawingStarts;
    connect(&plot, &QCustomPlot::beforeReplot, [&] { drawingStarts.append(clock.elapsed()); });
    // Cut to whole milliseconds: at 60 Hz, 1000 / 60 = 16.67 becomes 16, and the drawings have to
    // start at least 15 ms apart.
    const int frameMs = int(1000.0 / plot.screen()->refreshRate());

    for (int request = 0; request < 10; ++request)
        plot.replotAtNextFrame();
    // A request just schedules a drawing. Nothing is drawn until the event loop runs, which the
    // waiting comparison below makes it do.
    QVERIFY(drawingStarts.isEmpty());
    QTRY_COMPARE(drawingStarts.size(), 1);

    // Asked for right after a drawing, so these two have to share one that waits for the following
    // frame.
    plot.replotAtNextFrame();
    plot.replotAtNextFrame();
    QTRY_COMPARE(drawingStarts.size(), 2);
    // A millisecond's leeway for the clocks' granularity.
    QVERIFY2(drawingStarts[1] - drawingStarts[0] >= frameMs - 1,
             qPrintable(QString("%1 ms apart").arg(drawingStarts[1] - drawingStarts[0])));
}

void ExtendedPlotTest::denseTracesDrawnWithoutAntialiasing_data() {
    QTest::addColumn<int>("points");
    // Upper end of the x range. The points sit at keys 0, 1, 2 and so on, so this is also roughly
    // the number in view: 100.0 shows about 101 of the 4096, far fewer than there are pixel
    // columns.
    QTest::addColumn<double>("shownUpTo");
    QTest::addColumn<bool>("antialiased");

    // The plot's axis rectangle is narrower than its 400 pixels.
    QTest::newRow("more points than pixel columns") << 4096 << 4096.0 << false;
    QTest::newRow("fewer points than pixel columns") << 200 << 200.0 << true;
    QTest::newRow("a dense trace zoomed in to a few points") << 4096 << 100.0 << true;
    QTest::newRow("a sparse trace shown in part") << 300 << 150.0 << true;
    QTest::newRow("no points") << 0 << 100.0 << true;
}

// A trace with more points in view than pixel columns is drawn without antialiasing, which looks
// the same there; a sparse trace, or a dense one zoomed in on, keeps its smooth line.
void ExtendedPlotTest::denseTracesDrawnWithoutAntialiasing() {
    QFETCH(int, points);
    QFETCH(double, shownUpTo);
    QFETCH(bool, antialiased);
    ExtendedPlot plot;
    plot.resize(400, 300);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QCPGraph* trace = plot.addGraph();
    QVector<double> keys(points);
    QVector<double> values(points);
    for (int i = 0; i < points; ++i) {
        keys[i] = i;
        values[i] = std::sin(0.1 * i);
    }
    // The `true` says the keys are already sorted, which the loop above ensures, and spares the
    // graph sorting them.
    trace->setData(keys, values, true);
    plot.xAxis->setRange(0.0, shownUpTo);
    plot.replot();
    // The rows rely on this: 4096 points have to outnumber the pixel columns.
    QVERIFY(plot.axisRect()->width() < 400);

    // The replot before has laid out the axis rectangle, so this one decides with its final width.
    plot.replot();
    QCOMPARE(trace->antialiased(), antialiased);
    // The same trace drawn by a frame that brings only new data is decided the same way.
    trace->setAntialiased(!antialiased);
    // Created after the direct replots, so it counts the frame's drawing alone. As the flag has
    // just been inverted, the check at the end passes only if that drawing decides anew.
    QSignalSpy drawn(&plot, &QCustomPlot::afterReplot);
    plot.replotAtNextFrame();
    QTRY_COMPARE_WITH_TIMEOUT(drawn.size(), 1, 10000);
    QCOMPARE(trace->antialiased(), antialiased);
}

void ExtendedPlotTest::frameShowsWhatAFullDrawingShows_data() {
    QTest::addColumn<QString>("change");

    // "data" matches none of the branches in the test, so the new capture is the only change
    // there. The other rows make their change on top of it.
    QTest::newRow("new data only") << "data";
    QTest::newRow("new data and a new home view") << "view";
    QTest::newRow("a new axis caption") << "caption";
    QTest::newRow("a new plot size") << "size";
    QTest::newRow("a trigger line moved") << "item";
}

// A frame may redraw the traces alone over the axes and grid kept from before; whatever changed,
// the picture on the screen is the one a complete drawing of the plot gives.
void ExtendedPlotTest::frameShowsWhatAFullDrawingShows() {
    QFETCH(QString, change);
    ExtendedPlot plot;
    plot.resize(400, 300);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    // Two channels of sines, shifted by `phase` samples from one capture to the next.
    const auto sines = [](int phase) {
        // 64 samples for each of two channels. The codes stay inside the converter's range: 2048 ±
        // 1800 runs from 248 to 3848, and 2048 ± 900 from 1148 to 2948.
        QVector<QVector<int>> codes(2, QVector<int>(64));
        for (int i = 0; i < 64; ++i) {
            codes[0][i] = int(2048 + 1800 * std::sin(0.3 * (i + phase)));
            codes[1][i] = int(2048 + 900 * std::cos(0.7 * (i + phase)));
        }
        return QByteArray(1, char(1)) + CapturePayload::descriptor(2, 2, 0) +
               CapturePayload::analogFrames(codes);
    };
    Capture capture;
    capture.input(sines(0));
    // The plot owns the item and deletes it, so there is no delete here.
    auto* line = new QCPItemLine(&plot);
    line->start->setCoords(0.0, 1.0);
    line->end->setCoords(1.0, 1.0);
    plot.setDataSet(&capture.dataSet);
    plot.lazyZoomX(0.0, 64.0);
    // Channel 1 is drawn 4.0 higher and so reaches 7.3 at most; 0 to 8 shows both traces.
    plot.lazyZoomY(0.0, 8.0);
    QSignalSpy drawn(&plot, &QCustomPlot::afterReplot);
    // A complete drawing first, so that there are axes and a grid from before which the frame
    // could reuse.
    plot.replot();

    capture.input(sines(5));
    plot.setDataSet(&capture.dataSet);
    if (change == "view") {
        // No user gesture has happened, so the plot follows these proposals and its axes change
        // along with the data.
        plot.lazyZoomX(0.0, 48.0);
        plot.lazyZoomY(-1.0, 9.0);
    } else if (change == "caption") {
        plot.yAxis->setLabel(QStringLiteral("X (dB)"));
    } else if (change == "size") {
        plot.resize(500, 350);
    } else if (change == "item") {
        line->start->setCoords(0.0, 2.5);
        line->end->setCoords(1.0, 2.5);
    }
    // Forgets drawings that the change itself may have set off, such as one after a resize, so
    // that the wait below is for a later one.
    drawn.clear();
    plot.replotAtNextFrame();
    QTRY_VERIFY_WITH_TIMEOUT(drawn.size() > 0, 10000);
    // Has to be taken before the full replot below, which replaces what the frame has drawn.
    const QImage framed = plot.grab().toImage();

    plot.replot();
    const QImage complete = plot.grab().toImage();
    // Checked first, so that a wrong size is reported as such and not merely as pictures that
    // differ.
    QCOMPARE(framed.size(), complete.size());
    // Equal pixel by pixel, without tolerance: an axis, caption or line left over from before the
    // change fails here.
    QVERIFY(framed == complete);
}

void ExtendedPlotTest::paintedPictureIsWhatThePlotDraws_data() {
    QTest::addColumn<QString>("above");
    QTest::addColumn<bool>("newView");

    QTest::newRow("axes only") << "" << false;
    QTest::newRow("axes only, new view") << "" << true;
    QTest::newRow("a cursor across the traces") << "cursor" << false;
    QTest::newRow("a label over the data") << "label" << false;
    QTest::newRow("a line on the overlay") << "overlay" << false;
    QTest::newRow("a line on the overlay, new view") << "overlay" << true;
    QTest::newRow("a gradient background") << "gradient" << false;
    QTest::newRow("a background picture, new view") << "picture" << true;
}

// The painted picture is put together from the layers' drawings; it must be the very picture
// that the plot draws of itself in one go (as for a saved image), with whatever lies above the
// traces shown wherever it is. Dense traces and text are drawn differently for a saved image, so
// a line on the traces' layer stands in for the traces, and the axes have no tick labels.
void ExtendedPlotTest::paintedPictureIsWhatThePlotDraws() {
    QFETCH(QString, above);
    QFETCH(bool, newView);
    ExtendedPlot plot;
    plot.resize(400, 300);
    plot.xAxis->setTickLabels(false);
    plot.yAxis->setTickLabels(false);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.lazyZoomX(0.0, 64.0);
    plot.lazyZoomY(0.0, 4.0);
    auto* trace = new QCPItemLine(&plot);
    trace->start->setCoords(0.0, 0.5);
    trace->end->setCoords(64.0, 3.0);
    if (above == "cursor") {
        plot.addXCursor();
        QTest::mouseClick(&plot, Qt::LeftButton, Qt::NoModifier, plot.rect().center());
    } else if (above == "label") {
        auto* label = new QCPItemText(&plot);
        label->setLayer(QStringLiteral("legend"));
        label->position->setCoords(32.0, 2.0);
        label->setText(QStringLiteral("over the traces"));
    } else if (above == "overlay") {
        auto* line = new QCPItemLine(&plot);
        line->setLayer(QStringLiteral("overlay"));
        line->start->setCoords(0.0, 4.0);
        line->end->setCoords(64.0, 0.0);
    } else if (above == "gradient") {
        QLinearGradient gradient(0.0, 0.0, 400.0, 300.0);
        gradient.setColorAt(0.0, Qt::yellow);
        gradient.setColorAt(1.0, Qt::darkBlue);
        plot.setBackground(QBrush(gradient));
    } else if (above == "picture") {
        QPixmap picture(40, 30);
        picture.fill(Qt::darkGreen);
        QPainter(&picture).fillRect(10, 5, 20, 10, Qt::magenta);
        plot.setBackground(picture, false);
    }
    QSignalSpy drawn(&plot, &QCustomPlot::afterReplot);
    plot.replot();
    // A frame that moves what lies on the traces' layer, or shows a new view as well.
    trace->end->setCoords(64.0, 3.5);
    if (newView)
        plot.lazyZoomY(0.0, 5.0);
    drawn.clear();
    plot.replotAtNextFrame();
    QTRY_VERIFY_WITH_TIMEOUT(drawn.size() > 0, 10000);

    const QImage painted = plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawnAtOnce =
        plot.toPixmap(plot.width(), plot.height()).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(painted.size(), drawnAtOnce.size());
    QVERIFY(painted == drawnAtOnce);
}

// A paint of one area (a window uncovered in part, a picture of one area) shows that area as a
// paint of the whole plot does: a dashed line across it keeps its dashes where they were.
void ExtendedPlotTest::partPaintedIsThatPartOfTheWhole() {
    ExtendedPlot plot;
    plot.resize(400, 300);
    plot.xAxis->setTickLabels(false);
    plot.yAxis->setTickLabels(false);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.lazyZoomX(0.0, 64.0);
    plot.lazyZoomY(0.0, 4.0);
    auto* dashed = new QCPItemLine(&plot);
    dashed->setPen(QPen(Qt::red, 0.0, Qt::DashLine));
    dashed->start->setCoords(3.0, 0.0);
    dashed->end->setCoords(3.0, 4.0);
    plot.replot();

    const QImage whole = plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const QRect& area : {QRect(20, 100, 40, 21), QRect(0, 0, 60, 37), QRect(25, 250, 9, 9)}) {
        const QImage part = plot.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(part == whole.copy(area),
                 qPrintable(QString("area at %1, %2").arg(area.x()).arg(area.y())));
    }
}

// Supplies a `main` with a QApplication, which widgets need. The include after it brings in the
// moc output, required because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(ExtendedPlotTest)
#include "tst_extendedplot.moc"
