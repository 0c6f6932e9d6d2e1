/*
 * Shows a plot and replots it once exposed, when its size is settled.
 */
#include "PlotWindow.h"

#include <QtTest>
#include <qcustomplot.h>

void showPlot(QCustomPlot& plot, const QSize& size) {
    plot.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot.resize(size);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.replot();
}
