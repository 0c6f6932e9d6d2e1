/*
 * Holds what the strip-chart windows share: the plot, the button panel and the flag that Start and
 * Stop switch. RecordWidget, for one, calls setUpPlot() and then buildPanel() in its constructor;
 * for a new value it asks isRecording() first and ends with replotIfShown(). Clear, the noise
 * button and the channel table reach the derived class through virtual methods.
 */
#include "Recorder.h"

#include "ButtonShortcut.h"
#include "CsvWriter.h"
#include "ExtendedPlot.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The time axis is in seconds.
const double SecondsPerUnit = 1.0;

} // namespace

Recorder::Recorder(bool closeOnlyHides, double timeWindow)
    : plot(new ExtendedPlot(this)), window(timeWindow),
      noiseDisplay(new QLabel(tr("Noise:"), this)), hideOnClose(closeOnlyHides) {}

void Recorder::setUpPlot(const QString& title, const QString& yLabel) {
    plot->xAxis->setLabel(tr("Time (s)"));
    plot->yAxis->setLabel(yLabel);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->setMinimumSize(ExtendedPlot::MinimumWidth, ExtendedPlot::MinimumHeight);
    plot->lazyZoomX(0.0, window);
    plot->lazyZoomY(InitialMinValue, InitialMaxValue);
    // The axes already fill cell 0,0; a new row moves them down and frees it for the title.
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, new QCPTextElement(plot, title));
    plot->setFrequencyMultiplier(SecondsPerUnit);
    plot->xCursorFormat = QStringLiteral("%{x'} %{u}s");
    plot->xSpaceFormat = QStringLiteral("f = %{f'} %{uf}Hz\nΔt = %{x'} %{u}s");
    plot->setShowPoints(true);
    // The columns are asked for when the table is written, not here, so it holds what has been
    // recorded by then.
    plot->enableStoreAllChannels(
        [this, title](CsvWriter& csv) { RecordTable::write(title, recordedColumns(), csv); });
}

// Needs buildPanel() first, which creates the panel. Its five widgets and the stretch make six
// items, so the first added control goes to index 5, below the noise button.
void Recorder::insertPanelControl(QWidget* control) {
    // The stretch that ends the panel stays last.
    panel->insertWidget(panel->count() - 1, control);
}

void Recorder::buildPanel() {
    auto* start = new QPushButton(tr("Start"), this);
    auto* stop = new QPushButton(tr("Stop"), this);
    auto* clear = new QPushButton(tr("Clear"), this);
    auto* noise = new QPushButton(tr("Compute noise"), this);

    panel = new QVBoxLayout;
    panel->addWidget(start);
    panel->addWidget(stop);
    panel->addWidget(clear);
    panel->addWidget(noiseDisplay);
    panel->addWidget(noise);
    panel->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(plot, 1);
    layout->addLayout(panel, 0);

    connect(start, &QPushButton::pressed, this, &Recorder::startRecording);
    connect(stop, &QPushButton::pressed, this, &Recorder::stopRecording);
    new ButtonShortcut(ButtonShortcut::Start, start, this);
    new ButtonShortcut(ButtonShortcut::Stop, stop, this);
    connect(clear, &QPushButton::pressed, this, &Recorder::clearRecord);
    connect(noise, &QPushButton::pressed, this, &Recorder::computeNoise);
}

void Recorder::replotIfShown() {
    if (isVisible()) {
        plot->replotAtNextFrame();
    }
}

bool Recorder::isRecording() const {
    return recording;
}

void Recorder::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What was recorded while hidden was not drawn.
    plot->replot();
}

void Recorder::closeEvent(QCloseEvent* event) {
    if (hideOnClose) {
        // An ignored event ends Qt's closing here; the window is only hidden, and a running
        // recording goes on.
        event->ignore();
        hide();
        return;
    }
    QWidget::closeEvent(event);
}

void Recorder::startRecording() {
    recording = true;
}

// Only the flag changes, so a later Start adds to the points already there.
void Recorder::stopRecording() {
    recording = false;
}
