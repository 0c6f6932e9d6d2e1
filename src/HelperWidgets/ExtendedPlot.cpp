#include "ExtendedPlot.h"

#include "CsvWriter.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "FramePacer.h"
#include "TraceGraph.h"

#include <QAction>
#include <QMenu>
#include <QRubberBand>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

const QColor ExtendedPlot::graph_colors[4] = {QColor(0, 0, 255), QColor(0, 128, 0),
                                              QColor(128, 0, 128), QColor(128, 0, 0)};

namespace {

constexpr int AnalogColorCount = 4;
constexpr int LabelDecimals = 3;
const QString NoValue = QStringLiteral("---");
// Below this distance (in axis units) two X cursors give no period to turn into a frequency.
constexpr double ShortestPeriod = 1e-6;

// Cursor lines reach this far along the other axis, in its coordinates.
constexpr double CursorReach = 10000.0;
constexpr int BracketTopPixels = 25;
constexpr int BracketLeftPixels = 35;
const QMargins LabelPadding(5, 2, 5, 2);
const QColor CursorColor(Qt::darkYellow);
const QString LabelLayer = QStringLiteral("legend");
// QCustomPlot's own layers: plottables and items go to the main one.
const QString TracesLayer = QStringLiteral("main");
const QString OverlayLayer = QStringLiteral("overlay");
// The layers below the traces, the traces, the layers above them.
constexpr int TracesBufferedApart = 3;
// Pixels beyond an axis's ticks that its drawing may touch (rounding, the line's end caps).
constexpr int AxisEdgeMargin = 2;

constexpr double MarkerSize = 5.0;
constexpr double NoMarkerSize = 6.0;

constexpr int LogicLinesPerByte = 8;
constexpr double LogicHigh = 0.25;
constexpr double LogicLineSpacing = 0.5;
const QColor LogicColour(Qt::black);

// A click may wobble by this many pixels either way and still open the menu.
constexpr int ClickWobble = 2;

QString fixed(double value) {
    return QString::number(value, 'f', LabelDecimals);
}

struct PrefixedValue {
    QString number;
    QString prefix;
};

PrefixedValue prefixed(double value) {
    double scaled = 0.0;
    const char* prefix = DataConverter::getUnitPrefix(value, &scaled);
    return {fixed(scaled), QString::fromLatin1(prefix)};
}

const PrefixedValue Unknown{NoValue, QString()};

// Without a time base (multiplier 0) the x axis says nothing about seconds or hertz, so those
// placeholders show dashes instead of infinities.
PrefixedValue seconds(double x, double multiplier) {
    return multiplier > 0.0 ? prefixed(x / multiplier) : Unknown;
}

bool hasFrequency(double period, double multiplier) {
    return period > ShortestPeriod && multiplier > 0.0;
}

QString fillFormat(QString format,
                   std::initializer_list<std::pair<QLatin1String, QString>> replacements) {
    for (const auto& [placeholder, text] : replacements)
        format.replace(placeholder, text);
    return format;
}

QString xCursorText(const QString& format, double x, double multiplier) {
    const PrefixedValue time = seconds(x, multiplier);
    return fillFormat(format, {{QLatin1String("%{x}"), fixed(x)},
                               {QLatin1String("%{x'}"), time.number},
                               {QLatin1String("%{u}"), time.prefix}});
}

// A Y cursor and a Y pair fill the same placeholders: with the position or with the distance.
QString yText(const QString& format, double y) {
    const PrefixedValue scaled = prefixed(y);
    return fillFormat(format, {{QLatin1String("%{y}"), fixed(y)},
                               {QLatin1String("%{y'}"), scaled.number},
                               {QLatin1String("%{u}"), scaled.prefix}});
}

QString xSpaceText(const QString& format, double distance, double multiplier) {
    const PrefixedValue time = seconds(distance, multiplier);
    const bool known = hasFrequency(distance, multiplier);
    const double frequency = known ? multiplier / distance : 0.0;
    const PrefixedValue scaledFrequency = known ? prefixed(frequency) : Unknown;
    return fillFormat(format, {{QLatin1String("%{x}"), fixed(distance)},
                               {QLatin1String("%{x'}"), time.number},
                               {QLatin1String("%{u}"), time.prefix},
                               {QLatin1String("%{f}"), known ? fixed(frequency) : NoValue},
                               {QLatin1String("%{f'}"), scaledFrequency.number},
                               {QLatin1String("%{uf}"), scaledFrequency.prefix}});
}

void styleLabel(QCPItemText* label) {
    label->setLayer(LabelLayer);
    label->setBrush(QBrush(CursorColor));
    label->setPen(QPen(CursorColor));
    label->setColor(Qt::white);
    label->setPadding(LabelPadding);
    label->setClipToAxisRect(false);
}

// Writes the points in place while the count stays the same, so a steady stream of captures
// neither allocates nor copies twice.
template <typename ValueAt>
void assignPoints(QCPGraph* graph, const QVector<double>& keys, int count, ValueAt valueAt) {
    QCPGraphDataContainer& data = *graph->data();
    if (data.size() == count) {
        auto point = data.begin();
        for (int j = 0; j < count; ++j, ++point) {
            point->key = keys[j];
            point->value = valueAt(j);
        }
        return;
    }
    QVector<QCPGraphData> points;
    points.reserve(count);
    for (int j = 0; j < count; ++j)
        points.append(QCPGraphData(keys[j], valueAt(j)));
    data.set(points, true);
}

int graphsFor(DataStream* stream) {
    return stream->getType() == DataStream::Bits ? LogicLinesPerByte : 1;
}

} // namespace

ExtendedPlot::Cursor::Cursor(double initialValue, Type cursorType, ExtendedPlot* plot)
    : QCPItemLine(plot), type(cursorType), value(initialValue), label(new QCPItemText(plot)) {
    if (type == X) {
        label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        label->position->setTypeY(QCPItemPosition::ptAbsolute);
        label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignTop);
    } else {
        label->position->setTypeX(QCPItemPosition::ptAbsolute);
        label->position->setTypeY(QCPItemPosition::ptPlotCoords);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    styleLabel(label);
    setPen(QPen(CursorColor));
    setSelectable(true);
    move(initialValue, plot);
}

void ExtendedPlot::Cursor::move(double newValue, ExtendedPlot* plot) {
    value = newValue;
    if (type == X) {
        start->setCoords(value, -CursorReach);
        end->setCoords(value, CursorReach);
        label->position->setCoords(value, 0);
        label->setText(xCursorText(plot->xCursorFormat, value, plot->frequencyMultiplier));
    } else {
        start->setCoords(-CursorReach, value);
        end->setCoords(CursorReach, value);
        label->position->setCoords(0, value);
        label->setText(plot->yCursorText(value));
    }
    if (spaceAsSecond)
        spaceAsSecond->update(plot);
    if (spaceAsFirst)
        spaceAsFirst->update(plot);
}

void ExtendedPlot::Cursor::setVisible(bool visible) {
    QCPItemLine::setVisible(visible);
    label->setVisible(visible);
}

void ExtendedPlot::Cursor::remove(ExtendedPlot* plot) {
    plot->removeItem(label);
    plot->removeItem(this);
}

ExtendedPlot::CursorSpace::CursorSpace(ExtendedPlot* plot, Cursor* firstCursor,
                                       Cursor* secondCursor)
    : label(new QCPItemText(plot)), bracket(new QCPItemBracket(plot)), first(firstCursor),
      second(secondCursor) {
    for (QCPItemPosition* end : {bracket->left, bracket->right}) {
        end->setTypeX(QCPItemPosition::ptAbsolute);
        end->setTypeY(QCPItemPosition::ptAbsolute);
    }
    label->position->setTypeX(QCPItemPosition::ptAbsolute);
    label->position->setTypeY(QCPItemPosition::ptAbsolute);
    if (first->type == Cursor::X) {
        bracket->left->setParentAnchorX(first->start);
        bracket->right->setParentAnchorX(second->start);
        bracket->left->setCoords(0, BracketTopPixels);
        bracket->right->setCoords(0, BracketTopPixels);
        label->position->setParentAnchorX(bracket->center);
        label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignTop);
    } else {
        bracket->left->setParentAnchorY(first->start);
        bracket->right->setParentAnchorY(second->start);
        bracket->left->setCoords(BracketLeftPixels, 0);
        bracket->right->setCoords(BracketLeftPixels, 0);
        label->position->setParentAnchorY(bracket->center);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    label->position->setCoords(0, 0);
    bracket->setStyle(QCPItemBracket::bsSquare);
    bracket->setLength(0);
    bracket->setPen(QPen(CursorColor));
    bracket->setClipToAxisRect(false);
    styleLabel(label);
    update(plot);
}

void ExtendedPlot::CursorSpace::update(ExtendedPlot* plot) {
    const double distance = std::abs(second->value - first->value);
    if (first->type == Cursor::X)
        label->setText(xSpaceText(plot->xSpaceFormat, distance, plot->frequencyMultiplier));
    else
        label->setText(yText(plot->ySpaceFormat, distance));
}

void ExtendedPlot::CursorSpace::setVisible(bool visible) {
    bracket->setVisible(visible);
    label->setVisible(visible);
}

void ExtendedPlot::CursorSpace::remove(ExtendedPlot* plot) {
    plot->removeItem(label);
    plot->removeItem(bracket);
}

// Until an owner proposes a home view, "Reset zoom" returns to the ranges the plot starts with.
ExtendedPlot::ExtendedPlot(QWidget* parent)
    : QCustomPlot(parent), homeX(xAxis->range()), homeY(yAxis->range()),
      rubberBand(new QRubberBand(QRubberBand::Rectangle, this)),
      contextMenu(new QMenu(tr("Context menu"), this)), extraSeparator(new QAction(this)),
      saveImageAction(new QAction(tr("Save image…"), this)), framePacer(new FramePacer(this)) {
    // A child made before its parent is shown would otherwise appear with it.
    rubberBand->hide();
    // No plot shows its legend, and a legend item for every graph makes adding and removing
    // graphs cost the square of their number: a capture of many digital buffers would freeze.
    setAutoAddPlottableToLegend(false);
    bufferTracesApart();
    buildContextMenu();

    const auto rangeChanged = QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged);
    connect(xAxis, rangeChanged, this, &ExtendedPlot::userZoomChanged);
    connect(yAxis, rangeChanged, this, &ExtendedPlot::userZoomChanged);
    connect(this, &QCustomPlot::mousePress, this, &ExtendedPlot::selectZoomStart);
    connect(this, &QCustomPlot::mouseMove, this, &ExtendedPlot::selectZoomMove);
    connect(this, &QCustomPlot::mouseRelease, this, &ExtendedPlot::selectZoomStop);

    connect(framePacer, &FramePacer::due, this, &ExtendedPlot::drawFrame);
    connect(this, &QCustomPlot::afterReplot, this, &ExtendedPlot::noteDrawnView);
    connect(this, &QCustomPlot::beforeReplot, this, [this] {
        if (!drawingTracesOnly)
            composer->forgetBase();
    });
    connect(this, &QCustomPlot::beforeReplot, this, &ExtendedPlot::frameStarted);
    connect(this, &QCustomPlot::beforeReplot, this, &ExtendedPlot::antialiasSparseTracesOnly);
}

ExtendedPlot::~ExtendedPlot() {
    // The items go with QCustomPlot; the pairs are this plot's own.
    qDeleteAll(cursorSpaces);
}

void ExtendedPlot::buildContextMenu() {
    resetZoomAction = new QAction(tr("Reset zoom"), this);
    showPointsAction = new QAction(tr("Show points"), this);
    showPointsAction->setCheckable(true);
    storeDataAction = new QAction(tr("Store data"), this);
    addXCursorAction = new QAction(tr("Add X cursor"), this);
    addYCursorAction = new QAction(tr("Add Y cursor"), this);
    addXYCursorsAction = new QAction(tr("Add XY cursors"), this);
    hideCursorsAction = new QAction(tr("Hide cursors"), this);
    removeAllCursorsAction = new QAction(tr("Remove all cursors"), this);

    contextMenu->addActions({resetZoomAction, showPointsAction, storeDataAction, addXCursorAction,
                             addYCursorAction, addXYCursorsAction, hideCursorsAction,
                             removeAllCursorsAction});

    connect(resetZoomAction, &QAction::triggered, this, &ExtendedPlot::resetZoomAndReplot);
    connect(showPointsAction, &QAction::triggered, this, &ExtendedPlot::showPointsCallback);
    connect(storeDataAction, &QAction::triggered, this, &ExtendedPlot::saveData);
    connect(addXCursorAction, &QAction::triggered, this, &ExtendedPlot::addXCursor);
    connect(addYCursorAction, &QAction::triggered, this, &ExtendedPlot::addYCursor);
    connect(addXYCursorsAction, &QAction::triggered, this, &ExtendedPlot::addXCursor);
    connect(addXYCursorsAction, &QAction::triggered, this, &ExtendedPlot::addYCursor);
    connect(hideCursorsAction, &QAction::triggered, this, &ExtendedPlot::showHideCursors);
    connect(removeAllCursorsAction, &QAction::triggered, this, &ExtendedPlot::removeAllCursors);

    extraSeparator->setSeparator(true);
    addExtraEntry(saveImageAction);
    connect(saveImageAction, &QAction::triggered, this, &ExtendedPlot::saveImage);
    connect(contextMenu, &QMenu::aboutToShow, this, &ExtendedPlot::placeExtraEntries);
}

void ExtendedPlot::addExtraEntry(QAction* action) {
    extraEntries.append(action);
}

void ExtendedPlot::enableStoreAllChannels(std::function<void(CsvWriter&)> writeTable) {
    exporter.setChannelTable(std::move(writeTable));
    if (storeAllChannelsAction)
        return;
    storeAllChannelsAction = new QAction(tr("Store all channels…"), this);
    addExtraEntry(storeAllChannelsAction);
    connect(storeAllChannelsAction, &QAction::triggered, this, &ExtendedPlot::storeAllChannels);
}

// The plot's own additions join the menu as it opens, behind whatever the owner has appended
// since it was built, so the other entries keep their places.
void ExtendedPlot::placeExtraEntries() {
    contextMenu->removeAction(extraSeparator);
    for (QAction* action : qAsConst(extraEntries))
        contextMenu->removeAction(action);
    contextMenu->addAction(extraSeparator);
    contextMenu->addActions(extraEntries);
}

void ExtendedPlot::lazyZoomX(double lower, double upper) {
    homeX = QCPRange(lower, upper);
    if (userZoomed)
        return;
    lazyZoomActive = true;
    xAxis->setRange(lower, upper);
    lazyZoomActive = false;
}

void ExtendedPlot::lazyZoomY(double lower, double upper) {
    homeY = QCPRange(lower, upper);
    if (userZoomed)
        return;
    lazyZoomActive = true;
    yAxis->setRange(lower, upper);
    lazyZoomActive = false;
}

void ExtendedPlot::resetZoom(double x1, double y1, double x2, double y2) {
    homeX = QCPRange(x1, x2);
    homeY = QCPRange(y1, y2);
    resetZoom();
}

void ExtendedPlot::resetZoom() {
    xAxis->setRange(homeX);
    yAxis->setRange(homeY);
    userZoomed = false;
}

void ExtendedPlot::resetZoomAndReplot() {
    resetZoom();
    replot();
}

void ExtendedPlot::userZoomChanged(QCPRange) {
    if (!lazyZoomActive)
        userZoomed = true;
}

QCPGraph* ExtendedPlot::addGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) {
    if (!keyAxis)
        keyAxis = xAxis;
    if (!valueAxis)
        valueAxis = yAxis;
    if (!keyAxis || !valueAxis || keyAxis->parentPlot() != this || valueAxis->parentPlot() != this)
        return QCustomPlot::addGraph(keyAxis, valueAxis);
    auto* added = new TraceGraph(keyAxis, valueAxis);
    added->setName(QStringLiteral("Graph %1").arg(graphCount()));
    return added;
}

void ExtendedPlot::setShowPoints(bool show) {
    showPointsAction->setChecked(show);
    applyPointStyleToAll(show);
}

void ExtendedPlot::showPointsCallback(bool show) {
    applyPointStyleToAll(show);
    replot();
}

void ExtendedPlot::applyPointStyle(QCPGraph* graph, bool show) {
    graph->setScatterStyle(show ? QCPScatterStyle(QCPScatterStyle::ssDisc, MarkerSize)
                                : QCPScatterStyle(QCPScatterStyle::ssNone, NoMarkerSize));
}

void ExtendedPlot::applyPointStyle(QCPGraph* graph) {
    applyPointStyle(graph, showPointsAction->isChecked());
}

void ExtendedPlot::applyPointStyleToAll(bool show) {
    for (int i = 0; i < graphCount(); ++i)
        applyPointStyle(graph(i), show);
}

QMenu* ExtendedPlot::getContextMenu() {
    return contextMenu;
}

void ExtendedPlot::setDataSet(DataSet* dataSet) {
    takeChannelBands(dataSet);
    takeChannelMarkers(dataSet);
    const int streamCount = dataSet->length();
    int needed = 0;
    for (int i = 0; i < streamCount; ++i)
        needed += graphsFor(dataSet->getData(i));
    while (graphCount() < needed) {
        QCPGraph* added = addGraph();
        if (showPointsAction->isChecked())
            applyPointStyle(added, true);
    }
    while (graphCount() > needed)
        removeGraph(graphCount() - 1);

    const QVector<double>& keys = *dataSet->getXAxis();
    int graphIndex = 0;
    for (int i = 0; i < streamCount; ++i) {
        DataStream* stream = dataSet->getData(i);
        if (stream->getType() == DataStream::Double) {
            const QVector<double>& samples = *stream->getDouble();
            QCPGraph* trace = graph(graphIndex++);
            assignPoints(trace, keys, std::min(keys.size(), samples.size()),
                         [&samples](int j) { return samples[j]; });
            trace->setLineStyle(QCPGraph::lsLine);
            trace->setPen(QPen(graph_colors[i % AnalogColorCount]));
            continue;
        }
        const QVector<unsigned char>& bytes = *stream->getBits();
        const int count = std::min(keys.size(), bytes.size());
        for (int bit = 0; bit < LogicLinesPerByte; ++bit) {
            const double base = bit * LogicLineSpacing + stream->getOffset();
            QCPGraph* line = graph(graphIndex++);
            assignPoints(line, keys, count, [&bytes, bit, base](int j) {
                return ((bytes[j] >> bit) & 1 ? LogicHigh : 0.0) + base;
            });
            line->setLineStyle(QCPGraph::lsStepCenter);
            line->setPen(QPen(LogicColour));
        }
    }
}

const ChannelMarkers& ExtendedPlot::channelMarkers() const {
    return markers;
}

// The tags are drawn with the grid, below the traces, which a frame that brings only new data
// keeps as it was drawn: when they change, that drawing is redone with the next frame.
void ExtendedPlot::takeChannelMarkers(DataSet* dataSet) {
    const bool changed = markers.take(dataSet->length(), [dataSet](int i) {
        const DataStream* stream = dataSet->getData(i);
        const QColor colour = stream->getType() == DataStream::Double
                                  ? graph_colors[i % AnalogColorCount]
                                  : LogicColour;
        return ChannelMarkers::Marker{dataSet->channelNumber(i), stream->getOffset(), colour};
    });
    if (changed && !mPaintBuffers.isEmpty())
        mPaintBuffers.first()->setInvalidated();
}

QString ExtendedPlot::yCursorText(double y) const {
    const ChannelBands::Band* band = channelBands.bandAt(y);
    if (!band)
        return yText(yCursorFormat, y);
    return tr("CH%1: %2").arg(band->channel).arg(yText(yCursorFormat, y - band->offset));
}

// A capture or a change of the stacking that moves the bands rewrites the Y cursors' labels.
void ExtendedPlot::takeChannelBands(DataSet* dataSet) {
    const int count = dataSet->getOffsetCalculation() == DataSet::Stacked ? dataSet->length() : 0;
    const bool moved = channelBands.take(count, [dataSet](int i) {
        return ChannelBands::Band{dataSet->getData(i)->getOffset(), dataSet->channelNumber(i)};
    });
    if (!moved)
        return;
    for (Cursor* cursor : qAsConst(cursors)) {
        if (cursor->type == Cursor::Y)
            cursor->move(cursor->value, this);
    }
}

void ExtendedPlot::setFrequencyMultiplier(double multiplier) {
    frequencyMultiplier = std::max(multiplier, 0.0);
}

void ExtendedPlot::selectZoomStart(QMouseEvent* event) {
    if (mouseState != Idle)
        return;
    if (event->button() == Qt::RightButton) {
        zoomStart = event->pos();
        rubberBand->setGeometry(QRect(zoomStart, QSize(0, 0)));
        rubberBand->show();
        mouseState = Selecting;
    } else if (event->button() == Qt::LeftButton) {
        pickCursorsAt(event->pos());
        if (draggedXCursor || draggedYCursor) {
            // The same drag must not also pan the view.
            axisRect()->setRangeDrag(Qt::Orientations());
            mouseState = DraggingCursors;
        }
    }
}

// The nearest X cursor and the nearest Y cursor within the selection tolerance; on equal
// distances the earlier one. Hidden cursors cannot be seen, so they cannot be grabbed either.
void ExtendedPlot::pickCursorsAt(const QPoint& position) {
    double bestX = selectionTolerance();
    double bestY = selectionTolerance();
    draggedXCursor = nullptr;
    draggedYCursor = nullptr;
    for (int i = 0; i < itemCount(); ++i) {
        auto* cursor = dynamic_cast<Cursor*>(item(i));
        if (!cursor || !cursor->selectable() || !cursor->visible())
            continue;
        const double distance = cursor->selectTest(position, false, nullptr);
        if (distance < 0)
            continue;
        if (cursor->type == Cursor::X && distance < bestX) {
            bestX = distance;
            draggedXCursor = cursor;
        } else if (cursor->type == Cursor::Y && distance < bestY) {
            bestY = distance;
            draggedYCursor = cursor;
        }
    }
}

void ExtendedPlot::selectZoomMove(QMouseEvent* event) {
    const QPoint position = event->pos();
    if (mouseState == Selecting) {
        rubberBand->setGeometry(QRect(
            QPoint(std::min(zoomStart.x(), position.x()), std::min(zoomStart.y(), position.y())),
            QPoint(std::max(zoomStart.x(), position.x()), std::max(zoomStart.y(), position.y()))));
    } else if (mouseState == DraggingCursors) {
        if (draggedXCursor)
            draggedXCursor->move(xAxis->pixelToCoord(position.x()), this);
        if (draggedYCursor)
            draggedYCursor->move(yAxis->pixelToCoord(position.y()), this);
        replot();
    }
}

void ExtendedPlot::selectZoomStop(QMouseEvent* event) {
    if (mouseState == Selecting) {
        finishSelection(event->pos());
        mouseState = Idle;
    } else if (mouseState == DraggingCursors) {
        axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
        mouseState = Idle;
    }
}

void ExtendedPlot::finishSelection(const QPoint& releasePosition) {
    const QRect selection = rubberBand->geometry();
    rubberBand->hide();
    if (selection.right() - selection.left() <= ClickWobble &&
        selection.bottom() - selection.top() <= ClickWobble) {
        menuPosition = releasePosition;
        contextMenu->exec(mapToGlobal(releasePosition));
        return;
    }
    xAxis->setRange(xAxis->pixelToCoord(selection.left()), xAxis->pixelToCoord(selection.right()));
    yAxis->setRange(yAxis->pixelToCoord(selection.top()), yAxis->pixelToCoord(selection.bottom()));
    replot();
}

void ExtendedPlot::addXCursor() {
    addCursor(Cursor::X, pendingXCursor);
}

void ExtendedPlot::addYCursor() {
    addCursor(Cursor::Y, pendingYCursor);
}

// Cursors of one type pair up in the order they are made: first with second, third with
// fourth; an odd last one waits for the next.
void ExtendedPlot::addCursor(Cursor::Type type, Cursor*& pending) {
    if (!cursorsVisible)
        showHideCursors();
    const double value = type == Cursor::X ? xAxis->pixelToCoord(menuPosition.x())
                                           : yAxis->pixelToCoord(menuPosition.y());
    auto* cursor = new Cursor(value, type, this);
    cursors.append(cursor);
    if (pending) {
        auto* space = new CursorSpace(this, pending, cursor);
        cursorSpaces.append(space);
        pending->spaceAsFirst = space;
        cursor->spaceAsSecond = space;
        pending = nullptr;
    } else {
        pending = cursor;
    }
    replot();
}

void ExtendedPlot::showHideCursors() {
    hideCursorsAction->setText(cursorsVisible ? tr("Show cursors") : tr("Hide cursors"));
    cursorsVisible = !cursorsVisible;
    for (CursorSpace* space : qAsConst(cursorSpaces))
        space->setVisible(cursorsVisible);
    for (Cursor* cursor : qAsConst(cursors))
        cursor->setVisible(cursorsVisible);
    replot();
}

void ExtendedPlot::removeAllCursors() {
    pendingXCursor = nullptr;
    pendingYCursor = nullptr;
    // A drag in progress must not keep moving a cursor that no longer exists.
    draggedXCursor = nullptr;
    draggedYCursor = nullptr;
    for (CursorSpace* space : qAsConst(cursorSpaces)) {
        space->remove(this);
        delete space;
    }
    cursorSpaces.clear();
    for (Cursor* cursor : qAsConst(cursors))
        cursor->remove(this);
    cursors.clear();
    replot();
}

void ExtendedPlot::updateCursorLabels() {
    updateCursorLabels(nullptr, nullptr);
}

void ExtendedPlot::updateCursorLabels(double (*mapX)(double), double (*mapY)(double)) {
    for (Cursor* cursor : qAsConst(cursors)) {
        double (*map)(double) = cursor->type == Cursor::X ? mapX : mapY;
        cursor->move(map ? map(cursor->value) : cursor->value, this);
    }
    replot();
}

void ExtendedPlot::saveData() {
    exporter.saveData();
}

void ExtendedPlot::saveImage() {
    exporter.saveImage();
}

void ExtendedPlot::storeAllChannels() {
    exporter.storeAllChannels();
}

void ExtendedPlot::replotAtNextFrame() {
    framePacer->request(frameMilliseconds());
}

// Whatever asked for it, a drawing is the frame that a waiting request was for.
void ExtendedPlot::frameStarted() {
    framePacer->drawn();
}

int ExtendedPlot::frameMilliseconds() const {
    const QScreen* shownOn = screen();
    return FramePacer::frameMilliseconds(shownOn ? shownOn->refreshRate() : 0.0);
}

// A trace with more points in view than the plot has pixel columns is a band of vertical strokes
// that looks the same without antialiasing, which would take most of the drawing time; a sparser
// trace keeps its smooth lines. Decided anew for every drawing, as zooming changes the count.
void ExtendedPlot::antialiasSparseTracesOnly() {
    for (int index = 0; index < graphCount(); ++index) {
        QCPGraph* trace = graph(index);
        trace->setAntialiased(!TraceGraph::isDense(trace));
    }
}

// The traces and the items on them get a drawing buffer of their own, the composer, which draws
// them at the paint over the grid kept from the last drawing and under the axes: a frame that only
// brings new data draws nothing else. Nothing is drawn on the overlay: it shares the buffer above
// the traces instead of adding a picture to lay over the others at every paint.
void ExtendedPlot::bufferTracesApart() {
    layer(OverlayLayer)->setMode(QCPLayer::lmLogical);
    layer(TracesLayer)->setMode(QCPLayer::lmBuffered);
    setupPaintBuffers();
    composer = QSharedPointer<FrameComposer>::create(mViewport.size(), mBufferDevicePixelRatio);
    // The buffers are handed to the layers in order: below, traces, above.
    mPaintBuffers[1] = composer;
    setupPaintBuffers();
}

void ExtendedPlot::noteDrawnView() {
    drawnX = xAxis->range();
    drawnY = yAxis->range();
    drawnXLabel = xAxis->label();
    drawnYLabel = yAxis->label();
}

bool ExtendedPlot::viewAsDrawn() {
    return !hasInvalidatedPaintBuffers() && xAxis->range() == drawnX && yAxis->range() == drawnY &&
           xAxis->label() == drawnXLabel && yAxis->label() == drawnYLabel;
}

// Axes, grid and their labels change only with the view, the axis captions or the plot's size;
// while these stand, a frame draws the traces only, at the paint that it asks for. Whoever waits
// for a drawing is told as for any other.
void ExtendedPlot::drawFrame() {
    if (!viewAsDrawn()) {
        replot();
        return;
    }
    drawingTracesOnly = true;
    emit beforeReplot();
    update();
    emit afterReplot();
    drawingTracesOnly = false;
}

// The traces' layer has the composer for its buffer (below, traces, above): anything else is
// painted by QCustomPlot itself.
bool ExtendedPlot::composable() const {
    return mPaintBuffers.size() == TracesBufferedApart && mPaintBuffers.at(1) == composer;
}

// Above the traces lie the axes, whose lines and ticks reach into the data area no further than
// their ticks; anything else shown there (cursors, their labels) may lie anywhere.
QRegion ExtendedPlot::areaAboveTraces() const {
    const QRegion whole(mViewport);
    const int tracesLayer = layer(TracesLayer)->index();
    int reach = 0;
    for (int index = tracesLayer + 1; index < layerCount(); ++index) {
        const auto children = layer(index)->children();
        for (QCPLayerable* child : children) {
            if (!child->realVisibility())
                continue;
            const auto* axis = qobject_cast<const QCPAxis*>(child);
            if (!axis)
                return whole;
            reach = qMax(reach, qMax(axis->tickLengthIn(), axis->subTickLengthIn()) +
                                    qCeil(axis->basePen().widthF()) + AxisEdgeMargin);
        }
    }
    QRegion area = whole;
    const auto rects = axisRects();
    for (const QCPAxisRect* rect : rects)
        area -= QRegion(rect->rect().adjusted(reach, reach, -reach, -reach));
    return area;
}

// QCPLayer draws its children onto a given painter only for QCustomPlot; its own subclass may
// name that function for it.
namespace {
struct LayerDrawing : QCPLayer {
    using QCPLayer::draw;
};
} // namespace

void ExtendedPlot::paintEvent(QPaintEvent* event) {
    if (!composable()) {
        QCustomPlot::paintEvent(event);
        return;
    }
    QCPPainter painter(this);
    if (!painter.isActive())
        return;
    const auto drawBase = [this](QCPPainter* base) {
        base->fillRect(QRect(QPoint(0, 0), mViewport.size()), mBackgroundBrush);
        drawBackground(base);
        mPaintBuffers.at(0)->draw(base);
    };
    QCPLayer* traces = layer(TracesLayer);
    const auto drawTraces = [traces](QCPPainter* onto) { (traces->*(&LayerDrawing::draw))(onto); };
    // A buffer that has not been drawn since it changed is shown as it is, but not kept.
    composer->paint(&painter, event->region(), !hasInvalidatedPaintBuffers(), drawBase,
                    drawTraces);
    painter.setClipRegion(areaAboveTraces());
    mPaintBuffers.at(2)->draw(&painter);
}
