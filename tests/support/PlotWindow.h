#ifndef PLOTWINDOW_H
#define PLOTWINDOW_H

#include <QSize>

class QCustomPlot;

// Sets a plot up like the instrument windows do (range dragging and wheel zooming), shows it
// as a window of the given size and lays it out, so that pixels map to axis coordinates.
void showPlot(QCustomPlot& plot, const QSize& size = QSize(400, 300));

#endif // PLOTWINDOW_H
