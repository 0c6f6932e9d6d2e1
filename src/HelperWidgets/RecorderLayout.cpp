/*
 * Builds the parts that recorder windows have in common: a configured time plot and a column of
 * buttons beside it. The functions keep no state of their own; they work on the window, plot and
 * label passed in. The buttons go back to the caller unconnected, so a click does nothing until
 * the caller wires it.
 */
#include "RecorderLayout.h"

#include "ExtendedPlot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const int PlotMinimumWidth = 400;
const int PlotMinimumHeight = 300;
// The time axis is in seconds.
const double SecondsPerUnit = 1.0;

} // namespace

namespace RecorderLayout {

void setUpPlot(ExtendedPlot* plot, const QString& title, const QString& yLabel, double window) {
    plot->xAxis->setLabel(QObject::tr("Time (s)"));
    plot->yAxis->setLabel(yLabel);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->setMinimumSize(PlotMinimumWidth, PlotMinimumHeight);
    plot->lazyZoomX(0.0, window);
    plot->lazyZoomY(InitialMinValue, InitialMaxValue);
    // The plot's own axis rectangle sits in row 0 from the start. The new row pushes it down to
    // row 1; without that, the cell would be taken and the title could not be added.
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, new QCPTextElement(plot, title));
    plot->setFrequencyMultiplier(SecondsPerUnit);
    plot->xCursorFormat = QStringLiteral("%{x'} %{u}s");
    plot->xSpaceFormat = QStringLiteral("f = %{f'} %{uf}Hz\nΔt = %{x'} %{u}s");
    plot->setShowPoints(true);
}

void replotIfShown(const QWidget* window, ExtendedPlot* plot) {
    // Also false while a parent of the window is hidden, such as an unselected tab page.
    if (window->isVisible()) {
        plot->replot();
    }
}

RecorderButtons buildPanel(QWidget* window, ExtendedPlot* plot, QLabel* noiseDisplay) {
    RecorderButtons buttons;
    buttons.start = new QPushButton(QObject::tr("Start"), window);
    buttons.stop = new QPushButton(QObject::tr("Stop"), window);
    buttons.clear = new QPushButton(QObject::tr("Clear"), window);
    buttons.computeNoise = new QPushButton(QObject::tr("Compute noise"), window);

    auto* panel = new QVBoxLayout;
    panel->addWidget(buttons.start);
    panel->addWidget(buttons.stop);
    panel->addWidget(buttons.clear);
    panel->addWidget(noiseDisplay);
    panel->addWidget(buttons.computeNoise);
    panel->addStretch();

    // Installed on the window itself, so the plot and the noise label become its children even if
    // they came without a parent.
    auto* layout = new QHBoxLayout(window);
    // With stretch 1 against 0 the plot takes the extra width when the window grows.
    layout->addWidget(plot, 1);
    layout->addLayout(panel, 0);
    return buttons;
}

} // namespace RecorderLayout
