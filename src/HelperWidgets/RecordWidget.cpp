#include "RecordWidget.h"

#include "ExtendedPlot.h"

#include <QLabel>

namespace {

// "Clear" shows this much of the time axis, whatever the window.
constexpr double ClearedTimeSpan = 100.0;

} // namespace

RecordWidget::RecordWidget(QString title, QString yLabel, bool closeOnlyHides, double timeWindow)
    : Recorder(closeOnlyHides, timeWindow), valueName(yLabel) {
    // Added before the set-up, so that the set-up gives it the point markers.
    plot->addGraph();
    setUpPlot(title, yLabel);
    buildPanel();
}

// Captures come whenever the board sends them: the time between two points is measured.
void RecordWidget::record(float value) {
    if (!isRecording()) {
        return;
    }
    if (clock.hasStarted()) {
        clock.measure();
    } else {
        clock.start();
    }
    addPoint(value);
}

void RecordWidget::record(float value, float timeStep) {
    if (!isRecording()) {
        return;
    }
    if (!clock.hasStarted()) {
        clock.start();
    }
    addPoint(value);
    clock.step(timeStep);
}

void RecordWidget::addPoint(float value) {
    const double time = clock.seconds();
    if (series.size() == 0) {
        minValue = value;
        maxValue = value;
    } else {
        minValue = qMin(minValue, double(value));
        maxValue = qMax(maxValue, double(value));
    }
    series.append(time, value);
    plot->graph(0)->setData(series.times(), series.values());
    if (time > window) {
        plot->lazyZoomX(time - window, time);
    }
    plot->lazyZoomY(minValue - ValueMargin, maxValue + ValueMargin);
    replotIfShown();
}

void RecordWidget::clearRecord() {
    series.clear();
    plot->resetZoom(0.0, InitialMinValue, ClearedTimeSpan, InitialMaxValue);
    plot->graph(0)->data()->clear();
    plot->removeAllCursors();
    replotIfShown();
    clock.reset();
    minValue = InitialMinValue;
    maxValue = InitialMaxValue;
}

// The one series, named after the value axis.
QVector<RecordTable::Column> RecordWidget::recordedColumns() const {
    return {{valueName, &series}};
}

void RecordWidget::computeNoise() {
    double noise;
    if (series.sampleDeviation(&noise)) {
        noiseDisplay->setText(tr("Noise: %1").arg(noise, 0, 'g', 6));
    }
}
