/*
 * Stores one channel's points and hands them to its graph after an append or a new offset.
 * Visibility lives in the graph, the owner's mask and the ticked menu entry, and
 * toggleVisibility() keeps the three in step. The channel and its actions are owned through
 * QObject parents, the graph by the plot.
 */
#include "MultiRecordWidgetChannel.h"

#include "ExtendedPlot.h"
#include "MultiRecordWidget.h"

#include <QAction>

#include <iterator>

namespace {

// Channel indices of an on-demand recorder can be any number, negative ones included.
int colorIndex(int channelIndex) {
    const int colors = static_cast<int>(std::size(ExtendedPlot::graph_colors));
    // In C++ the remainder of a negative number is not positive: with 8 colours, index -3 gives -3
    // first and 5 after the correction.
    return (channelIndex % colors + colors) % colors;
}

} // namespace

MultiRecordWidgetChannel::MultiRecordWidgetChannel(MultiRecordWidget* recorder, ExtendedPlot* plot,
                                                   int channelIndex, bool visible, QString name)
    : QObject(recorder), series(ReservedPoints), graph(plot->addGraph()),
      visibleAction(new QAction(name, this)), showOnlyAction(new QAction(name, this)),
      owner(recorder), index(channelIndex) {
    graph->setPen(QPen(ExtendedPlot::graph_colors[colorIndex(index)]));
    plot->applyPointStyle(graph);
    graph->setVisible(visible);
    visibleAction->setCheckable(true);
    visibleAction->setChecked(visible);
    connect(visibleAction, &QAction::toggled, this, &MultiRecordWidgetChannel::toggleVisibility);
    connect(showOnlyAction, &QAction::triggered, this, &MultiRecordWidgetChannel::setShowOnly);
}

void MultiRecordWidgetChannel::append(double time, double value) {
    series.append(time, value);
    plotSeries();
}

void MultiRecordWidgetChannel::setOffset(double newOffset) {
    offset = newOffset;
    plotSeries();
}

void MultiRecordWidgetChannel::toggleVisibility(bool visible) {
    graph->setVisible(visible);
    owner->setChannelVisibility(index, visible);
    if (visibleAction->isChecked() != visible) {
        // Emits toggled and so enters this method once more, where the tick already matches and
        // the chain ends.
        visibleAction->setChecked(visible);
    }
}

void MultiRecordWidgetChannel::setShowOnly() {
    // Hides this channel too, so it has to come before showing it.
    owner->hideAll();
    toggleVisibility(true);
}

void MultiRecordWidgetChannel::clearData() {
    series.clear();
    graph->data()->clear();
}

// Replaces the graph's whole data, so an append costs more the longer the record is.
void MultiRecordWidgetChannel::plotSeries() {
    if (offset == 0.0) {
        graph->setData(series.times(), series.values());
        return;
    }
    QVector<double> shifted = series.values();
    for (double& value : shifted) {
        value += offset;
    }
    graph->setData(series.times(), shifted);
}
