#include "TraceGraph.h"

#include <QImage>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>
#include <limits>

namespace {

const QColor TraceColor(Qt::red);
constexpr int Points = 4096;
// Two aliased drawings of one line may place a pixel one row or column apart: QPainter puts the
// pixels of a steep step in the column left of the line and those of a flat step in the nearest
// one, and leaves out or adds the pixel where a polyline turns back.
constexpr int PixelTolerance = 1;

// Per pixel, whether the trace's colour is there.
using Mask = QVector<QVector<bool>>;

Mask traceMask(const QImage& picture) {
    const QRgb trace = TraceColor.rgb();
    Mask mask(picture.height(), QVector<bool>(picture.width(), false));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            mask[y][x] = picture.pixel(x, y) == trace;
    }
    return mask;
}

// Whether a pixel of the mask lies within the tolerance of the point, across rows and columns.
bool paintedNear(const Mask& mask, int x, int y) {
    for (int row = std::max(0, y - PixelTolerance);
         row <= std::min(int(mask.size()) - 1, y + PixelTolerance); ++row) {
        for (int column = std::max(0, x - PixelTolerance);
             column <= std::min(int(mask[row].size()) - 1, x + PixelTolerance); ++column) {
            if (mask[row][column])
                return true;
        }
    }
    return false;
}

// The first pixel of one mask with nothing of the other near it; an empty text when there is
// none.
QString strayPixel(const Mask& from, const Mask& to, const char* what) {
    for (int y = 0; y < from.size(); ++y) {
        for (int x = 0; x < from[y].size(); ++x) {
            if (from[y][x] && !paintedNear(to, x, y))
                return QStringLiteral("%1 pixel (%2, %3) has nothing of the other drawing within "
                                      "%4 px")
                    .arg(QLatin1String(what))
                    .arg(x)
                    .arg(y)
                    .arg(PixelTolerance);
        }
    }
    return QString();
}

int paintedColumns(const Mask& mask) {
    int count = 0;
    for (int x = 0; x < mask.value(0).size(); ++x) {
        bool painted = false;
        for (int y = 0; y < mask.size() && !painted; ++y)
            painted = mask[y][x];
        count += painted;
    }
    return count;
}

// The picture of the plot with only the given graph, without the axes: an axis line drawn over
// the first column would hide the trace there.
QImage drawnAlone(QCustomPlot& plot, QCPGraph* shown) {
    for (int i = 0; i < plot.graphCount(); ++i)
        plot.graph(i)->setVisible(plot.graph(i) == shown);
    plot.layer(QStringLiteral("axes"))->setVisible(false);
    plot.replot();
    return plot.toPixmap(plot.width(), plot.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QVector<double> shapeValues(const QString& shape) {
    QVector<double> values(Points);
    for (int i = 0; i < Points; ++i) {
        if (shape == "square")
            values[i] = (i / 256) % 2 ? 1.0 : -1.0;
        else if (shape == "noise")
            values[i] = std::sin(0.37 * i * i);
        else
            values[i] = std::sin(2.0 * M_PI * i / 700.0);
        if (shape == "gaps" && i % 1000 >= 500 && i % 1000 < 540)
            values[i] = std::numeric_limits<double>::quiet_NaN();
    }
    return values;
}

} // namespace

class TraceGraphTest : public QObject {
    Q_OBJECT
private slots:
    void paintsWhatTheLineThroughAllPointsPaints_data();
    void paintsWhatTheLineThroughAllPointsPaints();
};

void TraceGraphTest::paintsWhatTheLineThroughAllPointsPaints_data() {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<double>("shownFrom");
    QTest::addColumn<double>("shownTo");
    QTest::addColumn<double>("valueLimit");
    QTest::addColumn<QSize>("plotSize");
    QTest::addColumn<int>("labelPoints");

    struct View {
        const char* name;
        const char* shape;
        double from;
        double to;
        double limit;
    };
    const View views[] = {
        {"dense sine", "sine", 0.0, double(Points - 1), 1.2},
        {"dense square with vertical edges", "square", 0.0, double(Points), 1.2},
        {"dense noise", "noise", 0.0, double(Points - 1), 1.2},
        {"partly outside the view", "sine", 1000.0, 3100.5, 0.7},
        {"beyond both ends of the data", "sine", -500.0, 4600.0, 1.2},
        {"zoomed in until sparse", "sine", 1000.0, 1100.0, 1.2},
        {"gaps of missing values", "gaps", 0.0, double(Points - 1), 1.2},
    };
    // Where the axis area starts and how wide it is, in fractions of a pixel, follows from the
    // plot's size and the width of the axis labels, so from its font.
    const QSize sizes[] = {{400, 300}, {391, 297}, {409, 304}, {1024, 700}};
    const int labelSizes[] = {0, 15};
    for (const View& view : views) {
        for (const QSize& size : sizes) {
            for (int points : labelSizes) {
                const QString font =
                    points ? QStringLiteral("%1 pt labels").arg(points) : QStringLiteral("default");
                QTest::addRow("%s, %dx%d, %s", view.name, size.width(), size.height(),
                              qPrintable(font))
                    << view.shape << view.from << view.to << view.limit << size << points;
            }
        }
    }
}

// A dense trace drawn as columns paints, pixel for pixel within the tolerance, what QCustomPlot's
// own line through all points paints without antialiasing; anything else is drawn by QCustomPlot
// itself.
void TraceGraphTest::paintsWhatTheLineThroughAllPointsPaints() {
    QFETCH(QString, shape);
    QFETCH(double, shownFrom);
    QFETCH(double, shownTo);
    QFETCH(double, valueLimit);
    QFETCH(QSize, plotSize);
    QFETCH(int, labelPoints);

    QVector<double> keys(Points);
    for (int i = 0; i < Points; ++i)
        keys[i] = i;
    const QVector<double> values = shapeValues(shape);
    QCustomPlot plot;
    plot.resize(plotSize);
    if (labelPoints > 0) {
        QFont font = plot.font();
        font.setPointSize(labelPoints);
        for (QCPAxis* axis : {plot.xAxis, plot.yAxis}) {
            axis->setTickLabelFont(font);
            axis->setLabel(QStringLiteral("Voltage (V)"));
            axis->setLabelFont(font);
        }
    }
    plot.xAxis->setRange(shownFrom, shownTo);
    plot.yAxis->setRange(-valueLimit, valueLimit);
    auto* band = new TraceGraph(plot.xAxis, plot.yAxis);
    auto* line = new QCPGraph(plot.xAxis, plot.yAxis);
    for (QCPGraph* graph : {static_cast<QCPGraph*>(band), line}) {
        graph->setData(keys, values, true);
        graph->setPen(QPen(TraceColor));
        graph->setAntialiased(false);
        // The line through every point, not QCustomPlot's thinned-out version of it.
        graph->setAdaptiveSampling(false);
    }

    const Mask bandMask = traceMask(drawnAlone(plot, band));
    const Mask lineMask = traceMask(drawnAlone(plot, line));

    const QString bandStray = strayPixel(bandMask, lineMask, "band");
    QVERIFY2(bandStray.isEmpty(), qPrintable(bandStray));
    const QString lineStray = strayPixel(lineMask, bandMask, "line");
    QVERIFY2(lineStray.isEmpty(), qPrintable(lineStray));
    // The trace is in the picture at all, across most of the plot's width.
    QVERIFY(paintedColumns(bandMask) > plotSize.width() / 4);
}

QTEST_MAIN(TraceGraphTest)
#include "tst_tracegraph.moc"
