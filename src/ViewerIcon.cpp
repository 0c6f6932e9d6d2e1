/*
 * Paints the application icon at a given side length and bundles several sizes into one QIcon.
 * Drawing goes from back to front: case, screen, grid, square wave, sine. Measures are shares of
 * the side, but lines have a minimum width and small sizes drop details, so each size is drawn
 * afresh instead of being scaled. icon() converts to QPixmap and so needs a running
 * QGuiApplication.
 */
#include "ViewerIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

const QColor CaseTop(0x3a, 0x4d, 0x70);
const QColor CaseBottom(0x1c, 0x26, 0x3a);
const QColor CaseEdge(0x11, 0x17, 0x24);
const QColor Screen(0x0b, 0x17, 0x11);
const QColor GridLine(0x24, 0x4a, 0x37);
const QColor SineTrace(0x5c, 0xff, 0x9a);
const QColor SquareTrace(0xff, 0xd2, 0x4c);

constexpr int WindowIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Shares of the icon's side.
constexpr double CaseRadius = 0.18;
constexpr double ScreenMargin = 0.14;
constexpr double ScreenRadius = 0.05;
// At size 16 this share gives 0.88 pixels, so ThinnestLine takes over; from size 28 on the share
// wins.
constexpr double TraceWidth = 0.055;
constexpr double GridWidth = 0.012;
// The smallest lines stay one pixel and a half wide, so that they do not fade out.
constexpr double ThinnestLine = 1.5;
// Below these sizes the details would blur into the sine.
constexpr int SmallestWithGrid = 48;
// Of the window sizes, 16 and 24 show the sine alone, 32 adds the square wave, and 48 and up add
// the grid.
constexpr int SmallestWithSquare = 32;

constexpr int GridDivisions = 4;
constexpr double SinePeriods = 1.5;
// Straight segments along the whole curve, 96 / 1.5 = 64 for each period.
constexpr int SinePoints = 96;
constexpr double Pi = 3.14159265358979323846;

double lineWidth(int size, double share) {
    return std::max(ThinnestLine, size * share);
}

} // namespace

QImage ViewerIcon::draw(int size) {
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialized pixels, so the corners outside the case must be cleared.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);

    const double edge = lineWidth(size, GridWidth);
    // A pen is centred on the outline, so moving in by half its width keeps the whole stroke
    // inside the image.
    const QRectF body = QRectF(0, 0, size, size).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    QLinearGradient shade(body.topLeft(), body.bottomLeft());
    shade.setColorAt(0.0, CaseTop);
    shade.setColorAt(1.0, CaseBottom);
    painter.setPen(QPen(CaseEdge, edge));
    painter.setBrush(shade);
    painter.drawRoundedRect(body, size * CaseRadius, size * CaseRadius);

    const double margin = size * ScreenMargin;
    const QRectF screen = QRectF(0, 0, size, size).adjusted(margin, margin, -margin, -margin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Screen);
    painter.drawRoundedRect(screen, size * ScreenRadius, size * ScreenRadius);

    const double trace = lineWidth(size, TraceWidth);
    if (size >= SmallestWithGrid)
        drawGrid(painter, screen, edge);
    if (size >= SmallestWithSquare)
        drawSquare(painter, screen, trace * 0.7);
    drawSine(painter, screen, trace);
    return icon;
}

void ViewerIcon::drawGrid(QPainter& painter, const QRectF& screen, double width) {
    painter.setPen(QPen(GridLine, width));
    // Starts at 1 and stops before 4, giving lines at 25, 50 and 75 percent and none on the
    // screen's border.
    for (int i = 1; i < GridDivisions; ++i) {
        const double x = screen.left() + screen.width() * i / GridDivisions;
        const double y = screen.top() + screen.height() * i / GridDivisions;
        painter.drawLine(QPointF(x, screen.top()), QPointF(x, screen.bottom()));
        painter.drawLine(QPointF(screen.left(), y), QPointF(screen.right(), y));
    }
}

// The sine fills the upper two thirds of the screen.
void ViewerIcon::drawSine(QPainter& painter, const QRectF& screen, double width) {
    // The round caps reach half a line width beyond the ends, so this inset keeps them on the
    // screen.
    const double inset = width;
    const double left = screen.left() + inset;
    const double span = screen.width() - 2 * inset;
    // The curve runs from 0.38 - 0.26 = 0.12 to 0.64 of the height, above the square wave's top at
    // 0.74.
    const double middle = screen.top() + screen.height() * 0.38;
    const double amplitude = screen.height() * 0.26;
    QPainterPath path;
    for (int i = 0; i <= SinePoints; ++i) {
        const double phase = double(i) / SinePoints;
        // The sine is subtracted because y grows downwards. Over 1.5 periods the curve starts and
        // ends on the middle line.
        const QPointF point(left + span * phase,
                            middle - amplitude * std::sin(2 * Pi * SinePeriods * phase));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    painter.setPen(QPen(SineTrace, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The painter still holds the brush of the screen, which would fill the area under the open
    // path.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// Three periods of a square wave along the bottom of the screen.
void ViewerIcon::drawSquare(QPainter& painter, const QRectF& screen, double width) {
    const double inset = width * 1.5;
    const double left = screen.left() + inset;
    const double span = screen.width() - 2 * inset;
    const double high = screen.top() + screen.height() * 0.74;
    const double low = screen.top() + screen.height() * 0.88;
    constexpr int Halves = 6;
    QPainterPath path(QPointF(left, low));
    // Each half period first steps vertically to its level, then runs across. The path starts low,
    // so half 0 rises at the left edge and half 5 ends low at the right.
    for (int half = 0; half < Halves; ++half) {
        const double level = half % 2 == 0 ? high : low;
        const double x = left + span * half / Halves;
        path.lineTo(x, level);
        path.lineTo(left + span * (half + 1) / Halves, level);
    }
    painter.setPen(QPen(SquareTrace, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

QIcon ViewerIcon::icon() {
    QIcon icon;
    for (int size : WindowIconSizes)
        icon.addPixmap(QPixmap::fromImage(draw(size)));
    return icon;
}
