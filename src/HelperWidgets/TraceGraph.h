#ifndef TRACEGRAPH_H
#define TRACEGRAPH_H

#include <qcustomplot.h>

#include <vector>

// The graph of every plot. A trace with more points in view than its plot has pixel columns is
// drawn as the band that a line through all its points gives: one vertical stroke per pixel
// column from the column's lowest to its highest point, joined to the neighbouring columns,
// without antialiasing. That shows QCustomPlot's own line drawing, to a pixel, at a fraction of
// its cost. Anything else (sparse traces, markers, fills, selections, gaps, vector
// output, scaled pictures) is drawn by QCPGraph itself.
class TraceGraph : public QCPGraph {
    Q_OBJECT
public:
    TraceGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // More points in view than the graph's axis area has pixel columns: the trace is a band of
    // vertical strokes, which looks the same with or without antialiasing.
    static bool isDense(const QCPGraph* graph);

protected:
    void draw(QCPPainter* painter) override;

private:
    bool drawableAsBand(const QCPPainter* painter) const;
    bool collectBand(const QCPGraphDataContainer::const_iterator& begin,
                     const QCPGraphDataContainer::const_iterator& end);

    // Kept between drawings: a steady stream of captures draws without allocating.
    std::vector<QLineF> strokes;
};

#endif // TRACEGRAPH_H
