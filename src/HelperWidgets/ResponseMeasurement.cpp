#include "ResponseMeasurement.h"

#include "ExtendedPlot.h"
#include "SettingRanges.h"
#include "SliderControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The home view holds every output of the converters' range and inputs of either sign.
constexpr double HomeLowestOutput = -0.1;
constexpr double HomeHighestOutput = 3.4;
constexpr double HomeLowestInput = -3.4;
constexpr double HomeHighestInput = 3.4;
// The circuit gets longer to settle after the first output than between neighbouring steps.
constexpr int FirstWaitMs = 100;
constexpr double NanosecondsPerSecond = 1e9;
// The new output reaches the board, and a reading comes back, a little later than the host
// sees: a reading counts as taken after the change only if it began this much later still.
constexpr qint64 LinkDelayNanoseconds = 5000000;

} // namespace

ResponseMeasurement::ResponseMeasurement(const QString& title, const QString& xLabel,
                                         const QString& yLabel, const QString&, const QString&)
    : plot(new ExtendedPlot(this)), stepTimer(new QTimer(this)) {
    setWindowTitle(title);
    buildPlot(title, xLabel, yLabel);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(plot, 1);
    layout->addLayout(buildPanel(), 0);

    clock.start();
    stepTimer->setObjectName("stepTimer");
    stepTimer->setSingleShot(true);
    connect(stepTimer, &QTimer::timeout, this, &ResponseMeasurement::step);
    connect(startButton, &QPushButton::pressed, this, &ResponseMeasurement::startDC);
}

void ResponseMeasurement::buildPlot(const QString& title, const QString& xLabel,
                                    const QString& yLabel) {
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, new QCPTextElement(plot, title));
    plot->xAxis->setLabel(xLabel);
    plot->yAxis->setLabel(yLabel);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->setMinimumSize(ExtendedPlot::MinimumWidth, ExtendedPlot::MinimumHeight);
    plot->resetZoom(HomeLowestOutput, HomeLowestInput, HomeHighestOutput, HomeHighestInput);
    plot->addGraph();
}

QLayout* ResponseMeasurement::buildPanel() {
    delay = new SliderControl(tr("Delay %1 ms"), SettingRanges::DcAnalysis::Delay);
    delay->setObjectName("delayControl");
    steps = new SliderControl(tr("Steps: %1"), SettingRanges::DcAnalysis::Steps);
    steps->setObjectName("stepsControl");
    startVoltage =
        new SliderControl(tr("Start voltage %1 V"), SettingRanges::DcAnalysis::StartVoltage);
    startVoltage->setObjectName("startVoltageControl");
    stopVoltage =
        new SliderControl(tr("Stop voltage %1 V"), SettingRanges::DcAnalysis::StopVoltage);
    stopVoltage->setObjectName("stopVoltageControl");
    startButton = new QPushButton(tr("Start"));
    sourceLabel = new QLabel;
    sourceLabel->setObjectName("sourceLabel");
    sourceLabel->setTextFormat(Qt::PlainText);
    sourceLabel->hide();

    auto* panel = new QVBoxLayout;
    panel->addWidget(delay);
    panel->addWidget(steps);
    panel->addWidget(startVoltage);
    panel->addWidget(stopVoltage);
    panel->addWidget(startButton);
    panel->addWidget(sourceLabel);
    panel->addStretch();
    return panel;
}

void ResponseMeasurement::setSourceName(const QString& name) {
    sourceLabel->setText(tr("Measures: %1").arg(name));
    sourceLabel->show();
}

void ResponseMeasurement::input(float value) {
    lastInput = value;
}

void ResponseMeasurement::reading(float value, float seconds) {
    timedReadings = true;
    lastInput = value;
    if (!sweep.measuring() || haveFreshReading)
        return;
    const qint64 began = clock.nsecsElapsed() - qint64(double(seconds) * NanosecondsPerSecond);
    if (began < outputChangedAt + LinkDelayNanoseconds)
        return;
    haveFreshReading = true;
    freshReading = value;
    if (waitingForReading)
        takeStep();
}

void ResponseMeasurement::changeOutput(float value) {
    haveFreshReading = false;
    outputChangedAt = clock.nsecsElapsed();
    emit output(value);
}

void ResponseMeasurement::setStartRefusal(const QString& reason) {
    startRefusal = reason;
}

// A start during a sweep begins it afresh: new arrays, and the first wait again. A step count
// typed just under 2 leaves one step, which measures the start voltage only.
void ResponseMeasurement::startDC() {
    if (!startRefusal.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), startRefusal, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    emit startSignal();
    const float first = sweep.begin(startVoltage->getValue(), stopVoltage->getValue(),
                                    static_cast<int>(steps->getValue()));
    waitingForReading = false;
    stepTimer->start(FirstWaitMs);
    changeOutput(first);
}

// The input of a step is the last one that arrived before the wait after its output ended, or,
// with readings that carry their time, the first taken after the output changed.
void ResponseMeasurement::step() {
    // The timer is not restarted after the last step, so it never fires with nothing to take.
    if (!sweep.measuring()) {
        return;
    }
    if (timedReadings && !haveFreshReading) {
        waitingForReading = true;
        return;
    }
    takeStep();
}

void ResponseMeasurement::takeStep() {
    waitingForReading = false;
    const float measured = timedReadings ? freshReading : lastInput;
    float next = 0.0f;
    if (sweep.advance(&next)) {
        stepTimer->start(static_cast<int>(delay->getValue()));
        changeOutput(next);
    }
    sweep.record(measured);
    // Steps still to come are drawn as (0, 0), as the arrays hold them.
    plot->graph(0)->setData(sweep.outputs(), sweep.inputs());
    plot->replot();
    if (!sweep.measuring())
        emit finished();
}
