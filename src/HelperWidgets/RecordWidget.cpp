#include "RecordWidget.h"

#include "ExtendedPlot.h"

#include <QLabel>

namespace {

// A time below this is the first point after construction or a clear.
constexpr double FirstPointTime = 0.0001;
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

void RecordWidget::record(float value) {
    record(value, 1.0f);
}

void RecordWidget::record(float value, float timeStep) {
    if (!isRecording()) {
        return;
    }
    if (time < FirstPointTime) {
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
    time += timeStep;
}

void RecordWidget::clearRecord() {
    series.clear();
    plot->resetZoom(0.0, InitialMinValue, ClearedTimeSpan, InitialMaxValue);
    plot->graph(0)->data()->clear();
    plot->removeAllCursors();
    replotIfShown();
    time = 0.0;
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
