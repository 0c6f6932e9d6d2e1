#ifndef MULTIRECORDWIDGETCHANNEL_H
#define MULTIRECORDWIDGETCHANNEL_H

#include "RecordSeries.h"

#include <QObject>
#include <QString>

class ExtendedPlot;
class MultiRecordWidget;
class QAction;
class QCPGraph;

// One series of a multi-channel recorder: its points, its graph and its two menu entries.
class MultiRecordWidgetChannel : public QObject {
    Q_OBJECT
public:
    MultiRecordWidgetChannel(MultiRecordWidget* owner, ExtendedPlot* plot, int index, bool visible,
                             QString name);

    void append(double time, double value);
    // Shifts the drawn series vertically; the recorded values stay as they were.
    void setOffset(double offset);
    double getOffset() const { return offset; }
    const RecordSeries& getSeries() const { return series; }
    QCPGraph* getGraph() const { return graph; }
    QAction* getVisibleAction() const { return visibleAction; }
    QAction* getShowOnlyAction() const { return showOnlyAction; }

public slots:
    void toggleVisibility(bool visible);
    void setShowOnly();
    void clearData();

private:
    void plotSeries();

    // Reserved at creation, so that the first points need no reallocation.
    static constexpr int ReservedPoints = 1000;

    RecordSeries series;
    QCPGraph* graph;
    QAction* visibleAction;
    QAction* showOnlyAction;
    MultiRecordWidget* owner;
    int index;
    double offset = 0.0;
};

#endif // MULTIRECORDWIDGETCHANNEL_H
