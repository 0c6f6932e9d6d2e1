#include "VoltmeterWidget.h"

#include "CommandEncoding.h"
#include "GeneratorWidget.h"
#include "MultiRecordWidget.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "ReadingLogPanel.h"
#include "ResponseMeasurement.h"
#include "RunControls.h"
#include "RunningIcon.h"
#include "SettingRanges.h"
#include "SliderControl.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The recorder follows the last 5 seconds of readings on four channels: the three inputs and
// the reference.
constexpr double RecorderWindow = 5.0;
// The position in this list is the recorder's channel: slot 3 receives the reference. The count
// and the list have to change together.
constexpr unsigned RecorderChannels = 4;
constexpr int RecordedQuantities[RecorderChannels] = {
    VoltmeterReading::Voltage1, VoltmeterReading::Voltage2, VoltmeterReading::Voltage3,
    VoltmeterReading::Reference};

constexpr int ValueFieldWidth = 7;
constexpr int ValueDecimals = 3;
// Stands in the field of a value that the board's reading does not carry.
const QString MissingValue = QStringLiteral("---");
// A reading takes up to 256 samples of 10 ms: the light stays green from one to the next.
constexpr int RunIndicatorTimeout = 3600;

} // namespace

VoltmeterWidget::VoltmeterWidget(Protocol* sharedProtocol, int id,
                                 DataConverter* voltmeterConverter)
    : protocol(sharedProtocol), functionId(id), converter(voltmeterConverter),
      recorder(std::make_unique<MultiRecordWidget>(tr("Average voltage - voltmeter"), tr("Voltage"),
                                                   true, RecorderWindow, RecorderChannels)),
      dcAnalysis(std::make_unique<ResponseMeasurement>(tr("DC analysis"), tr("Voltage (V)"),
                                                       tr("Voltage (V)"), tr("V"), tr("V"))) {
    recorder->setWindowTitle(tr("Average Voltage"));
    buildWindow();
    connectControls();
    // Unlike the other instruments the voltmeter re-sends nothing on reconnection: the number of
    // samples goes out when the user changes it.
    connect(protocol, &Protocol::binaryReceived, this, &VoltmeterWidget::displayData);
    connect(protocol, &Protocol::deviceReconnected, this, &VoltmeterWidget::forgetReadings);
    // A log holds one run of readings from one board: it ends when the board goes or starts
    // afresh, as when the voltmeter is stopped.
    connect(protocol, &Protocol::deviceReconnected, logPanel, &ReadingLogPanel::stopLogging);
}

// Defaulted here, where the recorder and analysis classes are complete, as their unique_ptr
// members require.
VoltmeterWidget::~VoltmeterWidget() = default;

VoltmeterWidget::SetupControls VoltmeterWidget::setupControls() const {
    return {samplesControl, sourceBox, recorder.get(), dcAnalysis.get()};
}

void VoltmeterWidget::buildWindow() {
    auto* column = new QVBoxLayout(this);
    initialTexts = QStringList{tr("Voltage1:"), tr("Voltage2:"), tr("Voltage3:"),
                               tr("Vdda:"),     tr("V2 - V1:"),  tr("V3 - V2:")};
    for (int i = 0; i < VoltmeterReading::QuantityCount; ++i) {
        valueLabels[i] = new QLabel(initialTexts.at(i));
        column->addWidget(valueLabels[i]);
    }
    valueFormats = QStringList{tr("Voltage1: %1 V"), tr("Voltage2: %1 V"), tr("Voltage3: %1 V"),
                               tr("Vdda: %1 V"),     tr("V2 - V1: %1V"),   tr("V3 - V2: %1V")};

    samplesControl =
        new SliderControl(tr("Number of samples: %1"), SettingRanges::Voltmeter::Samples);
    samplesControl->setObjectName("samplesControl");
    column->addWidget(samplesControl);

    runControls = new RunControls(protocol, functionId, Command::Voltmeter::Run, RunControls::Input,
                                  RunIndicatorTimeout, this);
    showRecordingButton = new QPushButton(tr("Show recording"));
    showDcAnalysisButton = new QPushButton(tr("Show DC analysis"));
    for (QPushButton* button : {runControls->startButton(), runControls->stopButton(),
                                showRecordingButton, showDcAnalysisButton}) {
        column->addWidget(button);
    }

    logPanel = new ReadingLogPanel(VoltmeterReading::logColumns());
    column->addWidget(logPanel);

    column->addWidget(new QLabel(tr("DC analysis source:")));
    sourceBox = new QComboBox;
    sourceBox->addItems({tr("Voltage1"), tr("Voltage2"), tr("Voltage3"), tr("Reference voltage"),
                         tr("V2 - V1"), tr("V3 - V2")});
    column->addWidget(sourceBox);
    column->addWidget(runControls->light());
    column->addWidget(runControls->offerNotice());
}

void VoltmeterWidget::connectControls() {
    connect(runControls->startButton(), &QPushButton::pressed, this,
            &VoltmeterWidget::startVoltmeter);
    connect(runControls->stopButton(), &QPushButton::pressed, this,
            &VoltmeterWidget::stopVoltmeter);
    connect(samplesControl, &SliderControl::valueChangedDelayed, this,
            &VoltmeterWidget::configureNumSamples);
    connect(showRecordingButton, &QPushButton::pressed, recorder.get(), &MultiRecordWidget::show);
    connect(showDcAnalysisButton, &QPushButton::pressed, dcAnalysis.get(),
            &ResponseMeasurement::show);
    connect(this, &VoltmeterWidget::yieldVoltage, dcAnalysis.get(), &ResponseMeasurement::reading);
    connect(dcAnalysis.get(), &ResponseMeasurement::startSignal, this,
            &VoltmeterWidget::startSweep);
    connect(sourceBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VoltmeterWidget::selectRecordingSource);
    dcAnalysis->setSourceName(sourceBox->currentText());
}

// The sweep's output is the generator's fixed voltage.
void VoltmeterWidget::setGenerator(GeneratorWidget* generator) {
    sweptGenerator = generator;
    connect(dcAnalysis.get(), &ResponseMeasurement::output, generator,
            &GeneratorWidget::setStaticVoltage);
}

// A sweep starts the voltmeter before the generator, so that the first step's reading is
// already being taken when the output moves.
void VoltmeterWidget::startSweep() {
    startVoltmeter();
    if (sweptGenerator) {
        sweptGenerator->startGenerator();
    }
}

// The DC analysis starts the voltmeter as the button does; the light shows either.
void VoltmeterWidget::startVoltmeter() {
    runControls->start(Command::RunValue::Start);
}

void VoltmeterWidget::stopVoltmeter() {
    runControls->stop();
    logPanel->stopLogging();
}

// The board went or started afresh: it takes no readings until started again, and the values
// from before are no longer readings.
void VoltmeterWidget::forgetReadings() {
    for (int i = 0; i < VoltmeterReading::QuantityCount; ++i) {
        valueLabels[i]->setText(initialTexts.at(i));
    }
}

void VoltmeterWidget::configureNumSamples(float value) {
    protocol->command(Command::Voltmeter::Samples, functionId,
                      Encoding::Voltmeter::sampleCount(value));
}

void VoltmeterWidget::selectRecordingSource(int index) {
    if (index >= 0 && index < VoltmeterReading::QuantityCount) {
        recordingSource = index;
        dcAnalysis->setSourceName(sourceBox->itemText(index));
    }
}

void VoltmeterWidget::displayData() {
    BinaryTransfer* transfer = protocol->popTransfer(functionId);
    if (transfer == nullptr) {
        return;
    }
    if (!reading.decode(transfer->getData(), transfer->getSize(), *converter)) {
        return;
    }
    showReading();
    runControls->light()->ping();
    recordReading();
    logReading();
    // A source that this board's reading lacks has nothing to give.
    if (reading.has(recordingSource)) {
        emit yieldVoltage(reading.value(recordingSource), reading.seconds());
    }
}

void VoltmeterWidget::showReading() {
    // Every label is rewritten for each reading, so a quantity that drops out turns to dashes
    // instead of keeping an old number.
    for (int i = 0; i < VoltmeterReading::QuantityCount; ++i) {
        const QString text = reading.has(i)
                                 ? valueFormats.at(i).arg(double(reading.value(i)), ValueFieldWidth,
                                                          'f', ValueDecimals)
                                 : valueFormats.at(i).arg(MissingValue, ValueFieldWidth);
        valueLabels[i]->setText(text);
    }
}

// Values the reading lacks are left out of their channels rather than recorded as a guess.
void VoltmeterWidget::recordReading() {
    // One reading is one prepare, up to four values and one submit. All values share the time
    // given here, and the submit follows even if some channels got no value.
    recorder->recordPrepare(reading.seconds());
    for (unsigned slot = 0; slot < RecorderChannels; ++slot) {
        const int quantity = RecordedQuantities[slot];
        if (reading.has(quantity)) {
            recorder->record(reading.value(quantity), int(slot));
        }
    }
    recorder->recordSubmit();
}

void VoltmeterWidget::logReading() {
    if (!logPanel->isLogging()) {
        return;
    }
    loggedValues.resize(VoltmeterReading::QuantityCount);
    for (int i = 0; i < VoltmeterReading::QuantityCount; ++i) {
        loggedValues[i] = reading.has(i) ? double(reading.value(i)) : std::nan("");
    }
    logPanel->logReading(loggedValues);
}
