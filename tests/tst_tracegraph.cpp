#include "TraceGraph.h"

#include <QImage>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>
#include <limits>

namespace {

const QSize PlotSize(400, 300);
const QColor TraceColor(Qt::red);
constexpr int Points = 4096;
// The ends of a column's painted span may differ by this many pixels from QCustomPlot's.
constexpr int SpanTolerance = 1;

struct Span {
    int top = -1;
    int bottom = -1;
    bool painted() const { return top >= 0; }
};

// Per pixel column, the rows painted in the trace's colour, from the highest to the lowest.
QVector<Span> columnSpans(const QImage& picture) {
    const QRgb trace = TraceColor.rgb();
    QVector<Span> spans(picture.width());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != trace)
                continue;
            if (!spans[x].painted())
                spans[x].top = y;
            spans[x].bottom = y;
        }
    }
    return spans;
}

// The picture of a plot that shows only the given graph, drawn without antialiasing.
QImage drawnAlone(QCustomPlot& plot, QCPGraph* shown) {
    for (int i = 0; i < plot.graphCount(); ++i)
        plot.graph(i)->setVisible(plot.graph(i) == shown);
    plot.replot();
    return plot.toPixmap(PlotSize.width(), PlotSize.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool alike(const Span& one, const Span& other) {
    return one.painted() == other.painted() && std::abs(one.top - other.top) <= SpanTolerance &&
           std::abs(one.bottom - other.bottom) <= SpanTolerance;
}

// The rows painted in the column and the next one.
Span joined(const QVector<Span>& spans, int column) {
    Span both;
    for (int x = std::max(column, 0); x <= std::min(column + 1, int(spans.size()) - 1); ++x) {
        if (!spans[x].painted())
            continue;
        both.top = both.painted() ? std::min(both.top, spans[x].top) : spans[x].top;
        both.bottom = std::max(both.bottom, spans[x].bottom);
    }
    return both;
}

QString describe(int column, const Span& band, const Span& line) {
    return QStringLiteral("column %1: band %2..%3, line %4..%5")
        .arg(column)
        .arg(band.top)
        .arg(band.bottom)
        .arg(line.top)
        .arg(line.bottom);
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

    QTest::newRow("dense sine") << "sine" << 0.0 << double(Points - 1) << 1.2;
    QTest::newRow("dense square with vertical edges") << "square" << 0.0 << double(Points) << 1.2;
    QTest::newRow("dense noise") << "noise" << 0.0 << double(Points - 1) << 1.2;
    QTest::newRow("partly outside the view") << "sine" << 1000.0 << 3100.5 << 0.7;
    QTest::newRow("beyond both ends of the data") << "sine" << -500.0 << 4600.0 << 1.2;
    QTest::newRow("zoomed in until sparse") << "sine" << 1000.0 << 1100.0 << 1.2;
    QTest::newRow("gaps of missing values") << "gaps" << 0.0 << double(Points - 1) << 1.2;
}

// A dense trace drawn as columns covers, column by column, the rows that QCustomPlot's own line
// through all points covers without antialiasing; anything else is drawn by QCustomPlot itself.
void TraceGraphTest::paintsWhatTheLineThroughAllPointsPaints() {
    QFETCH(QString, shape);
    QFETCH(double, shownFrom);
    QFETCH(double, shownTo);
    QFETCH(double, valueLimit);

    QVector<double> keys(Points);
    QVector<double> values(Points);
    for (int i = 0; i < Points; ++i) {
        keys[i] = i;
        if (shape == "square")
            values[i] = (i / 256) % 2 ? 1.0 : -1.0;
        else if (shape == "noise")
            values[i] = std::sin(0.37 * i * i);
        else
            values[i] = std::sin(2.0 * M_PI * i / 700.0);
        if (shape == "gaps" && i % 1000 >= 500 && i % 1000 < 540)
            values[i] = std::numeric_limits<double>::quiet_NaN();
    }
    QCustomPlot plot;
    plot.resize(PlotSize);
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

    const QVector<Span> bandSpans = columnSpans(drawnAlone(plot, band));
    const QVector<Span> lineSpans = columnSpans(drawnAlone(plot, line));
    int paintedColumns = 0;
    for (int x = 0; x < bandSpans.size(); ++x) {
        const Span& b = bandSpans[x];
        const Span& l = lineSpans[x];
        QVERIFY2(b.painted() == l.painted(), qPrintable(describe(x, b, l)));
        if (!b.painted())
            continue;
        ++paintedColumns;
        const bool sameSpan = alike(b, l) ||
                              alike(joined(bandSpans, x - 1), joined(lineSpans, x - 1)) ||
                              alike(joined(bandSpans, x), joined(lineSpans, x));
        QVERIFY2(sameSpan, qPrintable(describe(x, b, l)));
    }
    // The trace is in the picture at all, across most of the plot's width.
    QVERIFY(paintedColumns > PlotSize.width() / 4);
}

QTEST_MAIN(TraceGraphTest)
#include "tst_tracegraph.moc"
