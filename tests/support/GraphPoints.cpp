/*
 * Copies keys or values out of a graph's data container in its sorted order, so equal indexes in
 * the two results belong to the same point.
 */
#include "GraphPoints.h"

#include <qcustomplot.h>

QVector<double> keysOf(QCPGraph* graph) {
    QVector<double> keys;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        keys.append(it->key);
    return keys;
}

QVector<double> valuesOf(QCPGraph* graph) {
    QVector<double> values;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        values.append(it->value);
    return values;
}
