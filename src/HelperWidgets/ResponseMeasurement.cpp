#include "ResponseMeasurement.h"

#include "ExtendedPlot.h"
#include "ProtocolCodes.h"
#include "SliderControl.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr float HighestOutput = static_cast<float>(Encoding::Analog::NominalVolts);
constexpr float OutputStep = 0.001f;
// The home view holds every output of the converters' range and inputs of either sign.
constexpr double HomeLowestOutput = -0.1;
constexpr double HomeHighestOutput = 3.4;
constexpr double HomeLowestInput = -3.4;
constexpr double HomeHighestInput = 3.4;
// The circuit gets longer to settle after the first output than between neighbouring steps.
constexpr int FirstWaitMs = 100;

} // namespace

ResponseMeasurement::ResponseMeasurement(const QString& title, const QString& xLabel,
                                         const QString& yLabel, const QString&, const QString&)
    : plot(new ExtendedPlot(this)), stepTimer(new QTimer(this)) {
    setWindowTitle(title);
    buildPlot(title, xLabel, yLabel);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(plot, 1);
    layout->addLayout(buildPanel(), 0);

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
    delay = new SliderControl(tr("Delay %1 ms"), 20.0f, 1.0f, 1000.0f, 1.0f);
    delay->setObjectName("delayControl");
    steps = new SliderControl(tr("Steps: %1"), 100.0f, 2.0f, 1000.0f, 1.0f);
    steps->setObjectName("stepsControl");
    startVoltage =
        new SliderControl(tr("Start voltage %1 V"), 0.0f, 0.0f, HighestOutput, OutputStep);
    startVoltage->setObjectName("startVoltageControl");
    stopVoltage =
        new SliderControl(tr("Stop voltage %1 V"), HighestOutput, 0.0f, HighestOutput, OutputStep);
    stopVoltage->setObjectName("stopVoltageControl");
    startButton = new QPushButton(tr("Start"));

    auto* panel = new QVBoxLayout;
    panel->addWidget(delay);
    panel->addWidget(steps);
    panel->addWidget(startVoltage);
    panel->addWidget(stopVoltage);
    panel->addWidget(startButton);
    panel->addStretch();
    return panel;
}

void ResponseMeasurement::input(float value) {
    lastInput = value;
}

// A start during a sweep begins it afresh: new arrays, and the first wait again.
void ResponseMeasurement::startDC() {
    emit startSignal();
    outputVoltage = startVoltage->getValue();
    const int count = static_cast<int>(steps->getValue());
    stepsLeft = count;
    // A step count typed just under 2 leaves one step, which measures the start voltage only;
    // there is no distance between steps to divide.
    voltageStep = count > 1 ? (stopVoltage->getValue() - outputVoltage) / float(count - 1) : 0.0f;
    stepIndex = 0;
    outputValues = QVector<double>(count, 0.0);
    inputValues = QVector<double>(count, 0.0);
    stepTimer->start(FirstWaitMs);
    outputValues[0] = outputVoltage;
    emit output(outputVoltage);
}

// The input of a step is the last one that arrived before the wait after its output ended.
void ResponseMeasurement::step() {
    // The timer is not restarted after the last step, so it never fires with nothing to take.
    if (stepsLeft == 0) {
        return;
    }
    --stepsLeft;
    if (stepsLeft != 0) {
        stepTimer->start(static_cast<int>(delay->getValue()));
        outputVoltage += voltageStep;
        outputValues[stepIndex + 1] = outputVoltage;
        emit output(outputVoltage);
    }
    inputValues[stepIndex] = lastInput;
    ++stepIndex;
    // Steps still to come are drawn as (0, 0), as the arrays hold them.
    plot->graph(0)->setData(outputValues, inputValues);
    plot->replot();
}
