#include "RecordWidget.h"

#include "ExtendedPlot.h"
#include "RecorderLayout.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// A time below this is the first point after construction or a clear.
constexpr double FirstPointTime = 0.0001;
// "Clear" shows this much of the time axis, whatever the window.
constexpr double ClearedTimeSpan = 100.0;

} // namespace

RecordWidget::RecordWidget(QString title, QString yLabel, bool closeOnlyHides, double timeWindow)
    : plot(new ExtendedPlot(this)), minValue(RecorderLayout::InitialMinValue),
      maxValue(RecorderLayout::InitialMaxValue), window(timeWindow), hideOnClose(closeOnlyHides),
      noiseDisplay(new QLabel(tr("Noise:"), this)) {
    // Added before the set-up, so that the set-up gives it the point markers.
    plot->addGraph();
    RecorderLayout::setUpPlot(plot, title, yLabel, window);
    const RecorderButtons buttons = RecorderLayout::buildPanel(this, plot, noiseDisplay);
    connect(buttons.start, &QPushButton::pressed, this, &RecordWidget::startRecording);
    connect(buttons.stop, &QPushButton::pressed, this, &RecordWidget::stopRecording);
    connect(buttons.clear, &QPushButton::pressed, this, &RecordWidget::clearRecord);
    connect(buttons.computeNoise, &QPushButton::pressed, this, &RecordWidget::computeNoise);
}

void RecordWidget::record(float value) {
    record(value, 1.0f);
}

void RecordWidget::record(float value, float timeStep) {
    if (!recording) {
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
    plot->lazyZoomY(minValue - RecorderLayout::ValueMargin, maxValue + RecorderLayout::ValueMargin);
    RecorderLayout::replotIfShown(this, plot);
    time += timeStep;
}

void RecordWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What was recorded while hidden was not drawn.
    plot->replot();
}

void RecordWidget::closeEvent(QCloseEvent* event) {
    if (hideOnClose) {
        event->ignore();
        hide();
        return;
    }
    QWidget::closeEvent(event);
}

void RecordWidget::startRecording() {
    recording = true;
}

void RecordWidget::stopRecording() {
    recording = false;
}

void RecordWidget::clearRecord() {
    series.clear();
    plot->resetZoom(0.0, RecorderLayout::InitialMinValue, ClearedTimeSpan,
                    RecorderLayout::InitialMaxValue);
    plot->graph(0)->data()->clear();
    plot->removeAllCursors();
    RecorderLayout::replotIfShown(this, plot);
    time = 0.0;
    minValue = RecorderLayout::InitialMinValue;
    maxValue = RecorderLayout::InitialMaxValue;
}

void RecordWidget::computeNoise() {
    double noise;
    if (series.sampleDeviation(&noise)) {
        noiseDisplay->setText(tr("Noise: %1").arg(noise, 0, 'g', 6));
    }
}
