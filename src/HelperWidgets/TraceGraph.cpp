#include "TraceGraph.h"

#include <algorithm>
#include <cmath>

namespace {

// QCustomPlot draws a pen of this width as a cosmetic one-pixel pen on the screen.
constexpr double OnePixel = 1.0;

// The pixel column that QPainter fills for a point drawn without antialiasing.
double columnOf(double pixel) {
    return std::floor(pixel);
}

// An axis's coordToPixel for a linear scale, its division taken out of the loop over points.
struct LinearPixels {
    explicit LinearPixels(const QCPAxis* axis)
        : lower(axis->range().lower), origin(axis->coordToPixel(lower)),
          perUnit((axis->coordToPixel(axis->range().upper) - origin) / axis->range().size()) {}
    double operator()(double coordinate) const { return origin + (coordinate - lower) * perUnit; }
    double coordinateOf(double pixel) const { return lower + (pixel - origin) / perUnit; }

    double lower;
    double origin;
    double perUnit;
};

} // namespace

TraceGraph::TraceGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

void TraceGraph::draw(QCPPainter* painter) {
    if (!drawableAsBand(painter)) {
        QCPGraph::draw(painter);
        return;
    }
    QCPGraphDataContainer::const_iterator begin;
    QCPGraphDataContainer::const_iterator end;
    getVisibleDataBounds(begin, end, QCPDataRange(0, mDataContainer->size()));
    if (!collectBand(begin, end)) {
        QCPGraph::draw(painter);
        return;
    }
    QPen pen = mPen;
    if (qFuzzyCompare(pen.widthF(), OnePixel))
        pen.setWidth(0);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->setAntialiasing(false);
    painter->drawLines(strokes.data(), int(strokes.size()));
}

// Only a plain line denser than the pixel columns, on linear axes, drawn one to one onto pixels,
// is a band.
bool TraceGraph::drawableAsBand(const QCPPainter* painter) const {
    const QCPAxis* keys = mKeyAxis.data();
    const QCPAxis* values = mValueAxis.data();
    if (!keys || !values || keys->orientation() != Qt::Horizontal ||
        values->orientation() != Qt::Vertical || keys->rangeReversed() ||
        keys->scaleType() != QCPAxis::stLinear || values->scaleType() != QCPAxis::stLinear)
        return false;
    if (mLineStyle != lsLine || !mScatterStyle.isNone() || mBrush.style() != Qt::NoBrush ||
        !selection().isEmpty())
        return false;
    if (mPen.style() != Qt::SolidLine || mPen.widthF() > OnePixel)
        return false;
    if (painter->modes().testFlag(QCPPainter::pmVectorized) || painter->transform().isScaling())
        return false;
    return isDense(this);
}

bool TraceGraph::isDense(const QCPGraph* graph) {
    const QCPAxis* keys = graph->keyAxis();
    const QCPRange shown = keys->range();
    const QSharedPointer<QCPGraphDataContainer> points = graph->data();
    const auto inView = points->findEnd(shown.upper) - points->findBegin(shown.lower);
    return inView > keys->axisRect()->width();
}

// One pass over the points in view and their neighbours outside it: per pixel column its last,
// lowest and highest point, turned into the column's stroke and the line from its last point to
// the next column's first, which is the line between these two points as QCustomPlot draws it.
// Inside a column the line through the points fills the rows between the lowest and the highest
// point, as the stroke does. The keys are sorted, so a point stays in the column while its key is
// below the next column's first key. False, with nothing to draw, at a point that is not a finite
// number: QCustomPlot breaks the line there, and draws such traces itself.
bool TraceGraph::collectBand(const QCPGraphDataContainer::const_iterator& begin,
                             const QCPGraphDataContainer::const_iterator& end) {
    strokes.clear();
    if (begin == end)
        return true;
    const LinearPixels keyPixel(mKeyAxis.data());
    const LinearPixels valuePixel(mValueAxis.data());
    const auto pixelOf = [&](const QCPGraphData& point) {
        return QPointF(keyPixel(point.key), valuePixel(point.value));
    };
    const auto addStroke = [&](double column, double lowest, double highest) {
        if (lowest != highest)
            strokes.emplace_back(column, valuePixel(lowest), column, valuePixel(highest));
    };
    auto point = begin;
    auto last = point;
    double column = 0.0;
    double nextColumnKey = 0.0;
    double lowest = 0.0;
    double highest = 0.0;
    for (; point != end; ++point) {
        const double value = point->value;
        if (point != begin && point->key < nextColumnKey) {
            if (!std::isfinite(value))
                return false;
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
            last = point;
            continue;
        }
        if (!std::isfinite(point->key) || !std::isfinite(value))
            return false;
        if (point != begin) {
            addStroke(column, lowest, highest);
            strokes.emplace_back(pixelOf(*last), pixelOf(*point));
        }
        column = columnOf(keyPixel(point->key));
        nextColumnKey = keyPixel.coordinateOf(column + 1.0);
        last = point;
        lowest = highest = value;
    }
    addStroke(column, lowest, highest);
    return true;
}
