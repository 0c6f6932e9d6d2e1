// Mouse moves with a held button reach the widget only through the window system path.
#define QTEST_QPA_MOUSE_HANDLING

#include "ExtendedPlot.h"
#include "OpenWatcher.h"
#include "PlotWindow.h"
#include "TestStep.h"

#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

using Cursor = ExtendedPlot::Cursor;

// %{x} is the plain value with three decimals, while %{x'} is the value scaled to the prefix that
// %{u} supplies. In a pair's label these describe the distance, and %{f} or %{f'} with %{uf} its
// reciprocal.
const QString DefaultX = QStringLiteral("%{x'} %{u}s");
const QString DefaultXSpace = QStringLiteral("f = %{f'} %{uf}Hz\nΔt = %{x'} %{u}s");
const QString DefaultY = QStringLiteral("%{y} V");
const QString DefaultYSpace = QStringLiteral("ΔV = %{y'} %{u}V");

// Keeps the plot's item order, in which cursors appear as they were added, so tests can address
// them by index. The cast skips labels, brackets and lines that are no cursors.
QList<Cursor*> cursorsOf(ExtendedPlot& plot) {
    QList<Cursor*> found;
    for (int i = 0; i < plot.itemCount(); ++i) {
        if (auto* cursor = dynamic_cast<Cursor*>(plot.item(i)))
            found.append(cursor);
    }
    return found;
}

// Unlike cursorsOf(), this includes the labels and brackets, which have to be hidden and removed
// together with their cursors.
QList<QCPAbstractItem*> itemsOf(ExtendedPlot& plot) {
    QList<QCPAbstractItem*> items;
    for (int i = 0; i < plot.itemCount(); ++i)
        items.append(plot.item(i));
    return items;
}

// A right click at the point, choosing the entry of the menu that opens.
void chooseFromMenu(ExtendedPlot& plot, QPoint at, const QString& entry) {
    // The watcher has to be waiting before the click, because the menu opens while the mouse
    // events are being handled.
    const OpenWatcher watcher =
        OpenWatcher::onPopup([entry](QMenu* menu) { clickMenuEntry(menu, entry); });
    QTest::mousePress(&plot, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(&plot, Qt::RightButton, Qt::NoModifier, at);
    // A failing QVERIFY returns from this helper alone, not from the test that called it.
    QVERIFY(watcher.acted());
}

// Finds the entry by position because its text switches between "Hide cursors" and "Show cursors".
// Inserting a menu entry before it shifts the index.
QString hideEntryText(ExtendedPlot& plot) {
    return plot.getContextMenu()->actions().at(6)->text();
}

// The 0.01 keeps the logarithm finite at zero: 0 gives -20, and 9.99 gives 10 * log10(10) = 10.
double toDecibels(double x) {
    return 10.0 * std::log10(0.01 + x);
}

} // namespace

// Every test function and every data row gets its own plot from init(), so formats, cursors, the
// hidden state and the multiplier cannot leak from one case into the next.
class PlotCursorsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void labels_data();
    void labels();
    void labelsAfterAFormatChange();
    void cursorsAppearWhereTheMenuOpened();
    void cursorLooks();
    void pairing_data();
    void pairing();
    void dragging_data();
    void dragging();
    void dragUpdatesThePair();
    void hiddenCursorsAreNotGrabbed();
    void hideAndShow();
    void removeAllCursors();
    void updateCursorLabelsMapsPositions();
    void negativeMultiplierIsStoredAsZero();

private:
    // Owned by this class: created in init() and deleted in cleanup(), which Qt Test calls even
    // after a failed test.
    ExtendedPlot* plot = nullptr;
};

void PlotCursorsTest::init() {
    plot = new ExtendedPlot;
    // Shown first, because the tests convert between pixels and coordinates and send mouse events,
    // which needs a widget laid out at its real size.
    showPlot(*plot);
    plot->lazyZoomX(0, 10);
    plot->lazyZoomY(0, 3.3);
    plot->replot();
}

void PlotCursorsTest::cleanup() {
    delete plot;
    plot = nullptr;
}

void PlotCursorsTest::labels_data() {
    // The cursor type travels as an int, since a column's type has to be known to Qt's meta type
    // system.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QList<double>>("positions");
    QTest::addColumn<QString>("text");

    // For X, the position is divided by the multiplier before a prefix is chosen: 12.5 / 1000 =
    // 0.0125 reads "12.500 m", and 1500 / 1000 = 1.5 needs no prefix.
    const int x = Cursor::X;
    const int y = Cursor::Y;
    // One position: a cursor's label; two positions: the label of their pair.
    QTest::newRow("X in ms") << x << DefaultX << 1000.0 << QList<double>{12.5} << "12.500 ms";
    QTest::newRow("X in s") << x << DefaultX << 1000.0 << QList<double>{1500} << "1.500 s";
    QTest::newRow("X negative") << x << DefaultX << 1000.0 << QList<double>{-2.5} << "-2.500 ms";
    // Zero has no magnitude to choose a prefix from and is shown without one.
    QTest::newRow("X at zero") << x << DefaultX << 1000.0 << QList<double>{0} << "0.000 s";
    QTest::newRow("X in Hz") << x << "%{x'} %{u}Hz" << 1.0 << QList<double>{1500} << "1.500 kHz";
    QTest::newRow("X raw and scaled")
        << x << "%{x} | %{x'} %{u}s" << 1000.0 << QList<double>{2500} << "2500.000 | 2.500 s";
    QTest::newRow("X rounds to 3 decimals")
        << x << "%{x}" << 1.0 << QList<double>{1234.5678} << "1234.568";
    // A single X cursor has no frequency, so %{f} stays as literal text, just like the placeholder
    // for Y and the unknown one.
    QTest::newRow("X keeps foreign placeholders")
        << x << "%{y} %{f} %{x} %{q}" << 1.0 << QList<double>{12.5} << "%{y} %{f} 12.500 %{q}";
    // A multiplier of 0 means that no scaled value can be computed: dashes take its place and the
    // prefix is empty.
    QTest::newRow("X without a time base")
        << x << DefaultX << 0.0 << QList<double>{12.5} << "--- s";

    // The distance is 4 - 2 = 2, which gives 2 / 1000 = 2 ms and 1000 / 2 = 500 Hz. The next row
    // swaps the cursors and expects the same text, so the distance has no sign.
    QTest::newRow("X pair") << x << DefaultXSpace << 1000.0 << QList<double>{2, 4}
                            << "f = 500.000 Hz\nΔt = 2.000 ms";
    QTest::newRow("X pair reversed")
        << x << DefaultXSpace << 1000.0 << QList<double>{4, 2} << "f = 500.000 Hz\nΔt = 2.000 ms";
    // A distance of 0.25 gives 0.25 / 1000 = 250 us and 1000 / 0.25 = 4000 Hz. Time and frequency
    // choose their prefixes separately.
    QTest::newRow("X pair in kHz") << x << DefaultXSpace << 1000.0 << QList<double>{1, 1.25}
                                   << "f = 4.000 kHz\nΔt = 250.000 us";
    // A distance of zero is a valid time, but it has no reciprocal, so only the frequency turns
    // into dashes.
    QTest::newRow("X pair at one place")
        << x << DefaultXSpace << 1000.0 << QList<double>{3, 3} << "f = --- Hz\nΔt = 0.000 s";
    // At this distance the frequency is still withheld although the division would be possible,
    // while the distance itself is shown.
    QTest::newRow("X pair at 1e-6")
        << x << DefaultXSpace << 1.0 << QList<double>{0, 1e-6} << "f = --- Hz\nΔt = 1.000 us";
    QTest::newRow("X pair every placeholder")
        << x << "%{x}|%{x'}%{u}|%{f}|%{f'}%{uf}" << 1000.0 << QList<double>{0.5, 0.75}
        << "0.250|250.000u|4000.000|4.000k";
    QTest::newRow("X pair spectrum")
        << x << "Δf = %{x'} %{u}Hz" << 1.0 << QList<double>{1000, 3500} << "Δf = 2.500 kHz";
    QTest::newRow("X pair without a time base")
        << x << DefaultXSpace << 0.0 << QList<double>{2, 4} << "f = --- Hz\nΔt = --- s";

    QTest::newRow("Y") << y << DefaultY << 1000.0 << QList<double>{1.65} << "1.650 V";
    // The multiplier belongs to the X axis and leaves Y alone: 0.0025 reads 2.500 m even though
    // the multiplier is 1000.
    QTest::newRow("Y scaled") << y << "%{y'} %{u}V" << 1000.0 << QList<double>{0.0025}
                              << "2.500 mV";
    QTest::newRow("Y repeated placeholder")
        << y << "%{y}/%{y}" << 1.0 << QList<double>{1.65} << "1.650/1.650";
    QTest::newRow("Y keeps foreign placeholders")
        << y << "%{x} %{y} %{f'}" << 1.0 << QList<double>{1.65} << "%{x} 1.650 %{f'}";
    QTest::newRow("Y dB") << y << "%{y} dB" << 1.0 << QList<double>{-20} << "-20.000 dB";
    QTest::newRow("Y pair") << y << DefaultYSpace << 1000.0 << QList<double>{1.0, 1.25}
                            << "ΔV = 250.000 mV";
    // The distance from -3 to -9 is shown as 6, without a sign, as for X.
    QTest::newRow("Y pair raw") << y << "ΔX = %{y} dB" << 1.0 << QList<double>{-3, -9}
                                << "ΔX = 6.000 dB";
    QTest::newRow("Y pair kilo") << y << "%{y'}%{u}" << 1.0 << QList<double>{0, 2500} << "2.500k";
}

void PlotCursorsTest::labels() {
    QFETCH(int, type);
    QFETCH(QString, format);
    QFETCH(double, multiplier);
    QFETCH(QList<double>, positions);

    const bool isX = type == Cursor::X;
    const bool pair = positions.size() == 2;
    // References, so that the assignment below changes the plot's own format. A pair's label and a
    // single cursor's label have separate formats for each axis.
    QString& cursorFormat = isX ? plot->xCursorFormat : plot->yCursorFormat;
    QString& spaceFormat = isX ? plot->xSpaceFormat : plot->ySpaceFormat;
    (pair ? spaceFormat : cursorFormat) = format;
    // Format and multiplier are in place before the cursors exist, so their labels are written
    // with both. labelsAfterAFormatChange() covers a later change.
    plot->setFrequencyMultiplier(multiplier);

    for (int i = 0; i < positions.size(); ++i)
        isX ? plot->addXCursor() : plot->addYCursor();
    const QList<Cursor*> cursors = cursorsOf(*plot);
    QCOMPARE(cursors.size(), positions.size());
    for (int i = 0; i < positions.size(); ++i)
        cursors[i]->move(positions[i], plot);

    if (pair) {
        // The pair hangs on the later cursor as its spaceAsSecond. The check comes first because
        // the next line dereferences it.
        QVERIFY(cursors[1]->spaceAsSecond);
        QTEST(cursors[1]->spaceAsSecond->label->text(), "text");
    } else {
        QTEST(cursors[0]->label->text(), "text");
    }
}

void PlotCursorsTest::labelsAfterAFormatChange() {
    plot->addXCursor();
    Cursor* cursor = cursorsOf(*plot).first();
    cursor->move(1500, plot);
    QCOMPARE(cursor->label->text(), QString("1.500 s"));

    plot->xCursorFormat = "%{x'} %{u}Hz";
    // The same position of 1500 now reads as 1500 / 1 = 1.5 k instead of 1500 / 1000 = 1.5. The
    // cursor does not move, so the label is refreshed through updateCursorLabels().
    plot->setFrequencyMultiplier(1);
    plot->updateCursorLabels();
    QCOMPARE(cursor->label->text(), QString("1.500 kHz"));
}

void PlotCursorsTest::cursorsAppearWhereTheMenuOpened() {
    const QPoint at(180, 120);
    const double x = plot->xAxis->pixelToCoord(at.x());
    const double y = plot->yAxis->pixelToCoord(at.y());
    // Created after the replot in init(), so it counts just what the menu entry causes.
    QSignalSpy replots(plot, &QCustomPlot::afterReplot);

    STEP(chooseFromMenu(*plot, at, "Add XY cursors"));

    const QList<Cursor*> cursors = cursorsOf(*plot);
    QCOMPARE(cursors.size(), 2);
    QCOMPARE(cursors[0]->type, Cursor::X);
    QCOMPARE(cursors[0]->value, x);
    QCOMPARE(cursors[1]->type, Cursor::Y);
    QCOMPARE(cursors[1]->value, y);
    // One menu entry that adds two cursors leads to two replots.
    QCOMPARE(replots.count(), 2);

    // A second pair of cursors elsewhere pairs with the first: one X pair, one Y pair.
    STEP(chooseFromMenu(*plot, QPoint(300, 200), "Add XY cursors"));
    const QList<Cursor*> all = cursorsOf(*plot);
    QCOMPARE(all.size(), 4);
    // The pointer is tested as well as compared, since two null pointers would be equal too and
    // hide a missing pair.
    QVERIFY(all[0]->spaceAsFirst && all[0]->spaceAsFirst == all[2]->spaceAsSecond);
    QVERIFY(all[1]->spaceAsFirst && all[1]->spaceAsFirst == all[3]->spaceAsSecond);
    QVERIFY(all[0]->spaceAsFirst->bracket->visible());
    QVERIFY(all[0]->spaceAsFirst->label->visible());
    QVERIFY(all[1]->spaceAsFirst->label->text().startsWith("ΔV = "));
}

void PlotCursorsTest::cursorLooks() {
    plot->addXCursor();
    plot->addXCursor();
    plot->addYCursor();
    const QList<Cursor*> cursors = cursorsOf(*plot);
    cursors[0]->move(2, plot);
    cursors[1]->move(6, plot);
    cursors[2]->move(1.5, plot);
    plot->replot();

    const QColor darkYellow(128, 128, 0);
    for (Cursor* cursor : cursors) {
        QCOMPARE(cursor->pen().color(), darkYellow);
        QVERIFY(cursor->selectable());
        QCOMPARE(cursor->label->layer()->name(), QString("legend"));
        QCOMPARE(cursor->label->color(), QColor(Qt::white));
        QCOMPARE(cursor->label->brush().color(), darkYellow);
        QCOMPARE(cursor->label->padding(), QMargins(5, 2, 5, 2));
        QVERIFY(!cursor->label->clipToAxisRect());
    }
    // An X cursor spans the view vertically; its label sits at the top edge above the line.
    QCOMPARE(cursors[0]->start->coords(), QPointF(2, -10000));
    // The line ends at fixed coordinates far beyond the view instead of following the axis range.
    QCOMPARE(cursors[0]->end->coords(), QPointF(2, 10000));
    // The label mixes two systems: across, it follows the cursor's axis coordinate; down, it stays
    // at pixel 0 of the widget. The Y label below does the reverse.
    const QPointF xLabel = cursors[0]->label->position->pixelPosition();
    QCOMPARE(xLabel.x(), plot->xAxis->coordToPixel(2));
    QCOMPARE(xLabel.y(), 0.0);
    QCOMPARE(cursors[2]->start->coords(), QPointF(-10000, 1.5));
    const QPointF yLabel = cursors[2]->label->position->pixelPosition();
    QCOMPARE(yLabel.x(), 0.0);
    QCOMPARE(yLabel.y(), plot->yAxis->coordToPixel(1.5));

    // The pair's bracket runs between the two lines 25 pixels below the top; its label above.
    ExtendedPlot::CursorSpace* space = cursors[0]->spaceAsFirst;
    QCOMPARE(space->bracket->left->pixelPosition(), QPointF(plot->xAxis->coordToPixel(2), 25));
    QCOMPARE(space->bracket->right->pixelPosition(), QPointF(plot->xAxis->coordToPixel(6), 25));
    QCOMPARE(space->bracket->length(), 0.0);
    QCOMPARE(space->bracket->pen().color(), darkYellow);
    // Centred between the cursors in pixels: halfway between those at 2 and 6, at the top edge.
    QCOMPARE(space->label->position->pixelPosition(),
             QPointF((plot->xAxis->coordToPixel(2) + plot->xAxis->coordToPixel(6)) / 2, 0));

    // The bracket follows its cursors.
    cursors[1]->move(8, plot);
    QCOMPARE(space->bracket->right->pixelPosition(), QPointF(plot->xAxis->coordToPixel(8), 25));
}

void PlotCursorsTest::pairing_data() {
    QTest::addColumn<QString>("additions");
    // For every cursor in order: the index of its partner, or -1.
    QTest::addColumn<QList<int>>("partners");

    QTest::newRow("one") << "X" << QList<int>{-1};
    QTest::newRow("two") << "XX" << QList<int>{1, 0};
    QTest::newRow("three") << "XXX" << QList<int>{1, 0, -1};
    QTest::newRow("four") << "XXXX" << QList<int>{1, 0, 3, 2};
    // Each kind keeps its own queue: the X at index 0 takes the X at index 2, and the Y at 1 takes
    // the Y at 3.
    QTest::newRow("kinds pair separately") << "XYXY" << QList<int>{2, 3, 0, 1};
    QTest::newRow("interleaved") << "XYYX" << QList<int>{3, 2, 1, 0};
    // The first two Y cursors pair up, the third has no partner left, and the X cannot serve as
    // one.
    QTest::newRow("odd Y waits") << "YYYX" << QList<int>{1, 0, -1, -1};
}

void PlotCursorsTest::pairing() {
    QFETCH(QString, additions);
    QFETCH(QList<int>, partners);

    // Any letter other than X adds a Y cursor.
    for (QChar kind : additions)
        kind == 'X' ? plot->addXCursor() : plot->addYCursor();

    const QList<Cursor*> cursors = cursorsOf(*plot);
    QCOMPARE(cursors.size(), additions.size());
    // Checks each pair from both ends. The cursor added earlier holds it as spaceAsFirst, the
    // later one as spaceAsSecond, and a cursor without a partner has neither.
    for (int i = 0; i < cursors.size(); ++i) {
        const int partner = partners[i];
        if (partner < 0) {
            QVERIFY(!cursors[i]->spaceAsFirst && !cursors[i]->spaceAsSecond);
        } else if (partner > i) {
            QVERIFY(cursors[i]->spaceAsFirst);
            QCOMPARE(cursors[i]->spaceAsFirst->first, cursors[i]);
            QCOMPARE(cursors[i]->spaceAsFirst->second, cursors[partner]);
            QVERIFY(!cursors[i]->spaceAsSecond);
        } else {
            QVERIFY(cursors[i]->spaceAsSecond);
            // Both cursors must point to the same object, not to two equal ones.
            QCOMPARE(cursors[i]->spaceAsSecond, cursors[partner]->spaceAsFirst);
            QVERIFY(!cursors[i]->spaceAsFirst);
        }
    }
}

void PlotCursorsTest::dragging_data() {
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("dragsX");
    QTest::addColumn<bool>("dragsY");

    // An X cursor at pixel column 200 and a Y cursor at pixel row 150.
    QTest::newRow("on the X line") << QPoint(200, 220) << true << false;
    // Seven pixels are within reach of the line and twelve in the next row are not. The exact
    // limit lies between them and is not fixed by these rows.
    QTest::newRow("7 pixels beside it") << QPoint(207, 220) << true << false;
    QTest::newRow("12 pixels beside it") << QPoint(212, 220) << false << false;
    QTest::newRow("near the Y line") << QPoint(300, 154) << false << true;
    // Three pixels from the X line and two from the Y line, so one press takes hold of both
    // cursors.
    QTest::newRow("at the crossing") << QPoint(203, 152) << true << true;
}

void PlotCursorsTest::dragging() {
    QFETCH(QPoint, press);
    QFETCH(bool, dragsX);
    QFETCH(bool, dragsY);

    STEP(chooseFromMenu(*plot, QPoint(200, 150), "Add XY cursors"));
    const QList<Cursor*> cursors = cursorsOf(*plot);
    const double startX = cursors[0]->value;
    const double startY = cursors[1]->value;
    const QCPRange viewX = plot->xAxis->range();
    const QCPRange viewY = plot->yAxis->range();
    const QPoint to = press + QPoint(60, 40);
    // Set up after the menu has added the cursors, so their replots are not counted with the drag.
    QSignalSpy replots(plot, &QCustomPlot::afterReplot);

    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, to);

    const bool dragsCursor = dragsX || dragsY;
    // The cursor goes to the pointer itself and does not keep its distance from the press: pressed
    // at column 207 and moved by 60, it ends at 267, not at 260.
    QCOMPARE(cursors[0]->value, dragsX ? plot->xAxis->pixelToCoord(to.x()) : startX);
    QCOMPARE(cursors[1]->value, dragsY ? plot->yAxis->pixelToCoord(to.y()) : startY);
    // Dragging a cursor leaves the view alone; a press away from the cursors pans.
    QCOMPARE(plot->xAxis->range() == viewX, dragsCursor);
    QCOMPARE(plot->yAxis->range() == viewY, dragsCursor);
    // One mouse move gives one replot, even when both cursors move with it. The number is not
    // checked for panning.
    if (dragsCursor)
        QCOMPARE(replots.count(), 1);

    // Panning works again after the drag.
    const QCPRange before = plot->xAxis->range();
    // Well away from the cursors, which a drag has left at column 267 or row 194 at the furthest,
    // so this press cannot grab one.
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, QPoint(330, 250));
    QTest::mouseMove(plot, QPoint(300, 250));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    QVERIFY(plot->xAxis->range() != before);
}

void PlotCursorsTest::dragUpdatesThePair() {
    plot->addXCursor();
    plot->addXCursor();
    const QList<Cursor*> cursors = cursorsOf(*plot);
    cursors[0]->move(2, plot);
    cursors[1]->move(4, plot);
    plot->replot();
    ExtendedPlot::CursorSpace* space = cursors[1]->spaceAsSecond;
    const int row = 200;
    // The coordinate 4 need not fall on a whole pixel. The nearest column is close enough to grab
    // the line.
    const int column = int(std::lround(plot->xAxis->coordToPixel(4)));

    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, QPoint(column, row));
    // Checks after every move with the button still held, since labels and bracket have to follow
    // during the drag and not just at its end.
    for (int step = 1; step <= 3; ++step) {
        const QPoint at(column + 20 * step, row);
        QTest::mouseMove(plot, at);
        const double x = plot->xAxis->pixelToCoord(at.x());
        QCOMPARE(cursors[1]->value, x);
        QCOMPARE(cursors[1]->label->text(), QString("%1 ms").arg(x, 0, 'f', 3));
        // The first cursor stays at 2, so with the second at 6 the label would read "f = 250.000
        // Hz" and "Δt = 4.000 ms".
        QCOMPARE(
            space->label->text(),
            QString("f = %1 Hz\nΔt = %2 ms").arg(1000 / (x - 2), 0, 'f', 3).arg(x - 2, 0, 'f', 3));
        QCOMPARE(space->bracket->right->pixelPosition().x(), plot->xAxis->coordToPixel(x));
    }
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, QPoint(column + 60, row));
    QCOMPARE(cursors[0]->value, 2.0);
}

void PlotCursorsTest::hiddenCursorsAreNotGrabbed() {
    STEP(chooseFromMenu(*plot, QPoint(200, 150), "Add X cursor"));
    STEP(chooseFromMenu(*plot, QPoint(200, 150), "Hide cursors"));
    Cursor* cursor = cursorsOf(*plot).first();
    const double start = cursor->value;
    const QCPRange view = plot->xAxis->range();

    // Pressed right on the column of the hidden cursor, where a visible one would be grabbed. The
    // press has to pan the view instead.
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, QPoint(200, 220));
    QTest::mouseMove(plot, QPoint(260, 220));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, QPoint(260, 220));

    QCOMPARE(cursor->value, start);
    QVERIFY(plot->xAxis->range() != view);
}

void PlotCursorsTest::hideAndShow() {
    STEP(chooseFromMenu(*plot, QPoint(150, 100), "Add XY cursors"));
    STEP(chooseFromMenu(*plot, QPoint(250, 200), "Add XY cursors"));
    const QList<QCPAbstractItem*> items = itemsOf(*plot);
    // Four cursors with a label each make 8 items, and two pairs with a bracket and a label each
    // make 4 more.
    QCOMPARE(items.size(), 12);
    QCOMPARE(hideEntryText(*plot), QString("Hide cursors"));

    STEP(chooseFromMenu(*plot, QPoint(200, 150), "Hide cursors"));
    QCOMPARE(hideEntryText(*plot), QString("Show cursors"));
    for (QCPAbstractItem* item : items)
        QVERIFY(!item->visible());

    STEP(chooseFromMenu(*plot, QPoint(200, 150), "Show cursors"));
    QCOMPARE(hideEntryText(*plot), QString("Hide cursors"));
    for (QCPAbstractItem* item : items)
        QVERIFY(item->visible());

    // Adding a cursor while they are hidden shows all of them again.
    STEP(chooseFromMenu(*plot, QPoint(200, 150), "Hide cursors"));
    STEP(chooseFromMenu(*plot, QPoint(300, 150), "Add X cursor"));
    QCOMPARE(hideEntryText(*plot), QString("Hide cursors"));
    // The items are collected anew because the earlier list lacks the cursor just added and its
    // label.
    for (QCPAbstractItem* item : itemsOf(*plot))
        QVERIFY(item->visible());
    QCOMPARE(cursorsOf(*plot).size(), 5);
}

void PlotCursorsTest::removeAllCursors() {
    // An item that is no cursor. It must survive the removal, and the plot owns it like any other
    // item.
    QCPItemLine* ownLine = new QCPItemLine(plot);
    STEP(chooseFromMenu(*plot, QPoint(150, 100), "Add XY cursors"));
    STEP(chooseFromMenu(*plot, QPoint(250, 200), "Add XY cursors"));
    // A fifth cursor without a partner, so that the removal also has to clear the X cursor that is
    // waiting for one.
    STEP(chooseFromMenu(*plot, QPoint(200, 150), "Add X cursor"));
    STEP(chooseFromMenu(*plot, QPoint(200, 150), "Hide cursors"));

    STEP(chooseFromMenu(*plot, QPoint(200, 150), "Remove all cursors"));

    QCOMPARE(itemsOf(*plot), QList<QCPAbstractItem*>{ownLine});
    // Removing the cursors does not reset the hidden state. The next cursor added does, as the
    // visibility check below shows.
    QCOMPARE(hideEntryText(*plot), QString("Show cursors"));

    // Nothing waits for a partner any more: the next two X cursors form a new pair.
    plot->addXCursor();
    plot->addXCursor();
    const QList<Cursor*> cursors = cursorsOf(*plot);
    QCOMPARE(cursors.size(), 2);
    QVERIFY(cursors[0]->visible());
    QCOMPARE(cursors[0]->spaceAsFirst, cursors[1]->spaceAsSecond);
    QVERIFY(cursors[0]->spaceAsFirst);
}

void PlotCursorsTest::updateCursorLabelsMapsPositions() {
    plot->xCursorFormat = "%{x'} %{u}Hz";
    plot->yCursorFormat = "%{y}";
    plot->setFrequencyMultiplier(1);
    plot->addXCursor();
    plot->addYCursor();
    const QList<Cursor*> cursors = cursorsOf(*plot);
    // Positions may lie outside the view, which ends at 10 here.
    cursors[0]->move(1500, plot);
    cursors[1]->move(9.99, plot);
    QCOMPARE(cursors[1]->label->text(), QString("9.990"));
    QSignalSpy replots(plot, &QCustomPlot::afterReplot);

    plot->yCursorFormat = "%{y} dB";
    // The first argument is for X and the second for Y: a null function leaves the X values as
    // they are, while the other one replaces each Y value.
    plot->updateCursorLabels(nullptr, toDecibels);

    QCOMPARE(cursors[0]->value, 1500.0);
    QCOMPARE(cursors[0]->label->text(), QString("1.500 kHz"));
    // The cursor itself moves, not just its text: 0.01 + 9.99 = 10, which is 10 dB.
    QCOMPARE(cursors[1]->value, 10.0);
    QCOMPARE(cursors[1]->label->text(), QString("10.000 dB"));
    // Updating both cursors takes a single replot.
    QCOMPARE(replots.count(), 1);
}

void PlotCursorsTest::negativeMultiplierIsStoredAsZero() {
    // Zero is the value for which labels show dashes, so a negative multiplier ends up in that
    // same state, and a later positive one is taken as usual.
    plot->setFrequencyMultiplier(-5);
    QCOMPARE(plot->frequencyMultiplier, 0.0);
    plot->setFrequencyMultiplier(1);
    QCOMPARE(plot->frequencyMultiplier, 1.0);
}

QTEST_MAIN(PlotCursorsTest)
#include "tst_plotcursors.moc"
