#ifndef GRAPHPOINTS_H
#define GRAPHPOINTS_H

#include <QVector>

class QCPGraph;

// The points a graph would draw, in key order.
QVector<double> keysOf(QCPGraph* graph);
QVector<double> valuesOf(QCPGraph* graph);

#endif // GRAPHPOINTS_H
