/*
 * Turns the oscilloscope's controls into board commands, and the board's captures into traces,
 * readings, records, a spectrum and script results. Settings leave through the configure methods,
 * called by the controls' signals, by configureAll() and by startOsc(). In the other direction
 * displayData() decodes a transfer into dataSet, averages and draws it, then measures it, runs the
 * script and emits captureShown, on which Auto goes on. The plot, the statistics and the script
 * all read dataSet, so it has to be filled before them. runState remembers which kind of run was
 * last asked for.
 */
#include "ScopeWidget.h"

#include "ButtonShortcut.h"
#include "CaptureTable.h"
#include "ChannelControl.h"
#include "ChannelSelector.h"
#include "CommandEncoding.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "DataStream.h"
#include "ExtendedPlot.h"
#include "FileChooser.h"
#include "FrequencyControl.h"
#include "LiveJSScript.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "ReadingLogPanel.h"
#include "ReadoutLabel.h"
#include "RecordWidget.h"
#include "RunControls.h"
#include "RunningIcon.h"
#include "ScopeAutoset.h"
#include "ScriptProblem.h"
#include "SettingRanges.h"
#include "SliderControl.h"
#include "SpectralAnalysisWidget.h"
#include "StatisticsText.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QDockWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int InitialChannels = 2;
constexpr double InitialSamplingFrequency = 1.0;
constexpr int ChannelCount = 4;
// A mask with a single bit set, so one channel is on at first. The channel control and the three
// channel selectors all start from this value and so agree before the first changedActiveChannels
// signal.
constexpr unsigned int InitialChannelMask = 1;
constexpr int RunIndicatorTimeout = 1000;
// The data set and the plot work in kilohertz so that times come out in milliseconds: 1000 samples
// at 10000 Hz are 1000 / 10 = 100 ms.
constexpr float HertzToKilohertz = 0.001f;
constexpr float PercentToFraction = 0.01f;
// A stack lower than this comes from an unchanged scheme and proposes no new y range.
constexpr double MinimumStackHeight = 0.1;
constexpr double TriggerLineWidth = 1.0;
constexpr int ControlColumns = 2;
constexpr int ImpedanceDigits = 6;
// The widest readings the measurement labels are sized for: a negative voltage filling the whole
// field, six significant digits with the widest prefix, the largest sample count.
constexpr double WidestVolts = -8.8888;
constexpr double WidestScaledValue = 888.888;
const char WidestPrefix[] = "M";
constexpr int WidestSampleCount = 88888;
// The average voltage recorder follows the last 5 captures.
constexpr double RecorderWindow = 5.0;
constexpr int ResultNameColumn = 0;
constexpr int ResultValueColumn = 1;
constexpr int DutyFieldWidth = 5;
constexpr int DutyDecimals = 1;
constexpr double FractionToPercent = 100.0;
// What a log keeps of each capture, in the order of its columns: the channel measured (from 1,
// as the channels are named) and its readings. The user may pick another channel while the log
// runs, so each row names its own.
enum LoggedMeasurement {
    LoggedChannel,
    LoggedAverage,
    LoggedMinimum,
    LoggedMaximum,
    LoggedFrequency,
    // Stands last, so its value is the number of columns, 5, and sizes the row in
    // logMeasurement(). The column names given to the log panel in buildMeasurementDock() follow
    // the same order and have to change together with this list.
    Logged
};
constexpr int WholeNumber = 0;

// The caption is filled with the widest voltage to size the label. It has to be the same caption
// that the later reading uses, or the room is reserved for a different text.
ReadoutLabel* statisticsLabel(const QString& initial, const QString& caption) {
    return new ReadoutLabel(initial, {StatisticsText::volts(caption, WidestVolts)});
}

ReadoutLabel* prefixedLabel(const QString& dashes, const QString& caption) {
    const QString widest =
        StatisticsText::scaledWithPrefix(caption, WidestScaledValue, WidestPrefix);
    return new ReadoutLabel(dashes, {widest});
}

// The features leave out DockWidgetClosable, so the dock can be moved and floated but has no close
// button. The object name is what QMainWindow tells docks apart by when it saves or restores a
// layout.
QDockWidget* fixedDock(const QString& title, QWidget* content, QWidget* parent) {
    auto* dock = new QDockWidget(title, parent);
    dock->setObjectName(title);
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dock->setWidget(content);
    return dock;
}

} // namespace

// The order of the calls in the body matters. buildControlDock() makes the widgets that the
// autoset takes pointers to, and connectControls() connects widgets from the docks, the menu and
// the plot, so everything has to exist by then.
ScopeWidget::ScopeWidget(Protocol* sharedProtocol, int id, DataConverter* scopeConverter)
    : QMainWindow(nullptr), protocol(sharedProtocol), functionId(id), converter(scopeConverter),
      dataSet(std::make_unique<DataSet>(InitialChannels, InitialSamplingFrequency)),
      recorder(std::make_unique<RecordWidget>(tr("Average voltage - oscilloscope"), tr("Voltage"),
                                              true, RecorderWindow)),
      spectrum(std::make_unique<SpectralAnalysisWidget>()),
      dataSetValue(engine.newQObject(dataSet.get())) {
    // More streams than inputs cannot come from the board: a damaged stream or a wrong device.
    dataSet->setMaximumStreams(ChannelCount);
    recorder->setWindowTitle(tr("Average Voltage"));
    spectrum->setWindowTitle(tr("Oscilloscope Spectrum"));
    buildMenu();
    buildPlot();
    arrangeDocks(buildControlDock(), buildMeasurementDock(), buildStatusDock());
    // These two selectors sit in the recorder's and the spectrum's windows, yet this window keeps
    // using them for every capture. They are made before connectControls(), which connects them to
    // the channel control.
    recorderChannel = addChannelSelector(tr("Recorded channel:"), "recorderChannel");
    recorder->insertPanelControl(recorderChannel);
    spectrumChannel = addChannelSelector(tr("Analysed channel:"), "spectrumChannel");
    spectrum->insertPanelControl(spectrumChannel);
    connectControls();
    connectProtocol();
}

// Hidden while its members still stand: hiding the active window takes the focus from a value
// field, which then reports its value to this window's slots.
ScopeWidget::~ScopeWidget() {
    hide();
}

ScopeWidget::SetupControls ScopeWidget::setupControls() const {
    return {triggerSlider,   risingEdgeBox,   fallingEdgeBox, autoTriggerBox,
            singleBox,       channelControl,  positionSlider, sampleRateControl,
            bufferSlider,    averagingSlider, offsetAction,   measurementChannel,
            recorderChannel, spectrumChannel, recorder.get(), spectrum.get()};
}

void ScopeWidget::buildMenu() {
    QMenu* settings = menuBar()->addMenu(tr("&Settings"));
    offsetAction = settings->addAction(tr("Offset channels"));
    offsetAction->setCheckable(true);
    // Ticked before connectControls() connects toggled, so setChannelOffset() does not run here,
    // where there is no plot yet to draw on.
    offsetAction->setChecked(true);
    scriptAction = settings->addAction(tr("Set JS script"));
    scriptAction->setObjectName("scriptAction");
}

void ScopeWidget::buildPlot() {
    plot = new ExtendedPlot(this);
    plot->setObjectName("plot");
    plot->xAxis->setLabel(tr("Time (ms)"));
    plot->yAxis->setLabel(tr("Voltage (V)"));
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->setMinimumSize(ExtendedPlot::MinimumWidth, ExtendedPlot::MinimumHeight);
    plot->addGraph();
    // The callback looks dataSet up when it is called, so what gets written is the capture in the
    // set at that moment.
    plot->enableStoreAllChannels(
        [this](CsvWriter& csv) { CaptureTable::write(dataSet.get(), csv); });

    triggerLevelLine = new QCPItemLine(plot);
    triggerPositionLine = new QCPItemLine(plot);
    // Dashed, so that they stand apart from the dark red trace of the fourth channel.
    for (QCPItemLine* line : {triggerLevelLine, triggerPositionLine}) {
        line->setPen(QPen(QBrush(Qt::red), TriggerLineWidth, Qt::DashLine));
        // Hidden until drawTriggerLines() has a capture to take the coordinates from; from then on
        // both stay visible.
        line->setVisible(false);
    }
    setCentralWidget(plot);
}

QDockWidget* ScopeWidget::buildControlDock() {
    auto* content = new QWidget;
    controlPanel = content;
    auto* grid = new QGridLayout(content);

    triggerSlider = new SliderControl(tr("Trigger: %1 V"), SettingRanges::Scope::TriggerLevel);
    triggerSlider->setObjectName("triggerSlider");
    grid->addWidget(triggerSlider, 0, 0, 1, ControlColumns);

    risingEdgeBox = new QCheckBox(tr("Rising edge"));
    risingEdgeBox->setChecked(true);
    fallingEdgeBox = new QCheckBox(tr("Falling edge"));
    grid->addWidget(risingEdgeBox, 1, 0);
    grid->addWidget(fallingEdgeBox, 1, 1);

    autoTriggerBox = new QCheckBox(tr("Auto trigger"));
    singleBox = new QCheckBox(tr("Single"));
    grid->addWidget(autoTriggerBox, 2, 0);
    grid->addWidget(singleBox, 2, 1);

    channelControl = new ChannelControl(ChannelCount, InitialChannelMask);
    grid->addWidget(channelControl, 3, 0, 1, ControlColumns);

    runControls = new RunControls(protocol, functionId, Command::Scope::Run, RunControls::Input,
                                  RunIndicatorTimeout, this);
    // The run widgets are placed one by one instead of with placeIn(), because the light shares a
    // row with the sample count and the Auto button joins this row below, once the controls it
    // needs have been made.
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(runControls->startButton());
    runRow->addWidget(runControls->stopButton());
    grid->addLayout(runRow, 4, 0, 1, ControlColumns);

    positionSlider =
        new SliderControl(tr("Trigger position: %1 %"), SettingRanges::Scope::TriggerPosition);
    positionSlider->setObjectName("positionSlider");
    grid->addWidget(positionSlider, 5, 0, 1, ControlColumns);

    sampleRateControl =
        new FrequencyControl(tr("Sample rate:"), SettingRanges::Scope::InitialSampleRate, true);
    sampleRateControl->setObjectName("sampleRateControl");
    grid->addWidget(sampleRateControl, 6, 0, 1, ControlColumns);

    bufferSlider = new SliderControl(tr("Buffer size: %1 #"), SettingRanges::Scope::BufferSize);
    bufferSlider->setObjectName("bufferSlider");
    grid->addWidget(bufferSlider, 7, 0, 1, ControlColumns);

    resetZoomButton = new QPushButton(tr("Reset Zoom"));
    grid->addWidget(resetZoomButton, 8, 0, 1, ControlColumns);

    samplesLabel = new ReadoutLabel(tr("Samples: ?"), {tr("Samples: %1").arg(WidestSampleCount)});
    grid->addWidget(runControls->light(), 9, 0);
    grid->addWidget(samplesLabel, 9, 1, Qt::AlignLeft);
    grid->addWidget(runControls->offerNotice(), 10, 0, 1, ControlColumns);

    // The braces fill ScopeAutoset::Controls by position. The four check boxes have one type and
    // so do the two buttons, so a swap of two neighbours would still compile and Auto would then
    // work the wrong control. The autoset connects to several of them in its constructor, so they
    // all have to exist already.
    autoset = new ScopeAutoset(protocol, functionId, dataSet.get(), converter,
                               {triggerSlider, sampleRateControl, bufferSlider, risingEdgeBox,
                                fallingEdgeBox, autoTriggerBox, singleBox, channelControl,
                                runControls->startButton(), runControls->stopButton()},
                               this);
    connect(this, &ScopeWidget::captureShown, autoset, &ScopeAutoset::captureShown);
    runRow->addWidget(autoset->button());
    grid->addWidget(autoset->statusLine(), 11, 0, 1, ControlColumns);

    return fixedDock(tr("Control"), content, this);
}

QDockWidget* ScopeWidget::buildMeasurementDock() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);

    measurementChannel = addChannelSelector(tr("Measured channel:"), "measurementChannel");
    column->addWidget(measurementChannel);

    averageLabel = statisticsLabel(tr("Average: 0.0 V"), tr("Average: %1 V"));
    maxLabel = statisticsLabel(tr("Max: 0.0 V"), tr("Max: %1 V"));
    minLabel = statisticsLabel(tr("Min: 0.0 V"), tr("Min: %1 V"));
    noiseLabel = statisticsLabel(tr("Noise: 0.0 V"), tr("Noise: %1 V"));
    frequencyLabel = prefixedLabel(tr("Frequency: ---"), tr("Frequency: %1 %2Hz"));
    periodLabel = prefixedLabel(tr("Period: ---"), tr("Period: %1 %2s"));
    // Sized for a full 100 %: with one decimal that is 100.0, which just fills the field of five
    // characters.
    dutyLabel = new ReadoutLabel(
        tr("Duty cycle: ---"),
        {tr("Duty cycle: %1 %").arg(FractionToPercent, DutyFieldWidth, 'f', DutyDecimals)});
    peakToPeakLabel = statisticsLabel(tr("Vpp: 0.0 V"), tr("Vpp: %1 V"));
    rmsLabel = statisticsLabel(tr("RMS: 0.0 V"), tr("RMS: %1 V"));
    for (QLabel* label : {averageLabel, maxLabel, minLabel, noiseLabel, frequencyLabel, periodLabel,
                          dutyLabel, peakToPeakLabel, rmsLabel}) {
        column->addWidget(label, 0, Qt::AlignLeft);
    }

    averagingSlider =
        new SliderControl(tr("Averaging: %1 samples"), SettingRanges::Scope::Averaging);
    averagingSlider->setObjectName("averagingSlider");
    column->addWidget(averagingSlider);

    showRecordingButton = new QPushButton(tr("Show recording"));
    showSpectrumButton = new QPushButton(tr("Show spectrum"));
    scriptBox = new QCheckBox(tr("Enable JS"));
    column->addWidget(showRecordingButton);
    column->addWidget(showSpectrumButton);
    logPanel = new ReadingLogPanel({QStringLiteral("channel"), QStringLiteral("average_V"),
                                    QStringLiteral("min_V"), QStringLiteral("max_V"),
                                    QStringLiteral("frequency_Hz")},
                                   {WholeNumber});
    column->addWidget(logPanel);
    column->addWidget(scriptBox);

    scriptResults = new QTableWidget(0, 2);
    scriptResults->setObjectName("scriptResults");
    scriptResults->horizontalHeader()->hide();
    scriptResults->verticalHeader()->hide();
    scriptResults->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(scriptResults);
    scriptProblem = new QLabel;
    scriptProblem->setObjectName("scriptProblem");
    // A QLabel left to itself guesses whether a text is markup. The messages here come from
    // scripts, and plain text shows any angle brackets in them as they are.
    scriptProblem->setTextFormat(Qt::PlainText);
    scriptProblem->setWordWrap(true);
    scriptProblem->hide();
    column->addWidget(scriptProblem);
    scriptNote = new QLabel;
    scriptNote->setObjectName("scriptNote");
    scriptNote->setTextFormat(Qt::PlainText);
    scriptNote->setWordWrap(true);
    scriptNote->hide();
    column->addWidget(scriptNote);
    column->addStretch();

    return fixedDock(tr("Measurement"), content, this);
}

QDockWidget* ScopeWidget::buildStatusDock() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    impedanceLabel = new QLabel(tr("Maximum input impedance: ? Ohms"));
    column->addWidget(impedanceLabel);
    return fixedDock(tr("Status"), content, this);
}

void ScopeWidget::arrangeDocks(QDockWidget* control, QDockWidget* measurementDock,
                               QDockWidget* status) {
    setDockOptions(dockOptions() | QMainWindow::AllowTabbedDocks | QMainWindow::ForceTabbedDocks);
    setTabPosition(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea, QTabWidget::North);
    addDockWidget(Qt::RightDockWidgetArea, control);
    tabifyDockWidget(control, measurementDock);
    tabifyDockWidget(measurementDock, status);
    // Each dock tabbed onto another comes to lie on top of it, so the first one is brought back to
    // the front.
    control->raise();
}

// A slider or rate control reaches the board through valueChangedDelayed, so that dragging it does
// not send a command for every step. What concerns only this window, the level line and the
// averaging, uses valueChanged and follows at once.
void ScopeWidget::connectControls() {
    connect(triggerSlider, &SliderControl::valueChangedDelayed, this,
            &ScopeWidget::configureTrigger);
    connect(triggerSlider, &SliderControl::valueChanged, this, &ScopeWidget::repaintTrigger);
    connect(positionSlider, &SliderControl::valueChangedDelayed, this,
            &ScopeWidget::configureTriggerPosition);
    connect(sampleRateControl, &FrequencyControl::valueChangedDelayed, this,
            &ScopeWidget::configureSampleRate);
    connect(bufferSlider, &SliderControl::valueChangedDelayed, this,
            &ScopeWidget::configureBufferSize);
    connect(averagingSlider, &SliderControl::valueChanged, this, &ScopeWidget::configureAveraging);

    connect(risingEdgeBox, &QCheckBox::stateChanged, this, &ScopeWidget::configureTriggerPolarity);
    connect(fallingEdgeBox, &QCheckBox::stateChanged, this, &ScopeWidget::configureTriggerPolarity);
    connect(autoTriggerBox, &QCheckBox::stateChanged, this, &ScopeWidget::configureTriggerMode);
    connect(singleBox, &QCheckBox::stateChanged, this, &ScopeWidget::singleTriggerToggle);

    connect(channelControl, &ChannelControl::changedActiveChannels, this,
            &ScopeWidget::configureChannels);
    // The data set has to know the same active channels as the board, and likewise the trigger
    // channel connected below. applySettings() passes both on itself and has to be kept in step
    // with these connections.
    connect(channelControl, &ChannelControl::changedActiveChannels, dataSet.get(),
            &DataSet::setChannelMask);
    connect(channelControl, &ChannelControl::changedTriggerChannel, this,
            &ScopeWidget::configureTriggerChannel);
    for (ChannelSelector* selector : {measurementChannel, recorderChannel, spectrumChannel}) {
        connect(channelControl, &ChannelControl::changedActiveChannels, selector,
                &ChannelSelector::setActiveChannels);
    }
    connect(measurementChannel, &ChannelSelector::measuredChannelChanged, this,
            &ScopeWidget::measuredChannelChanged);
    // A stopped oscilloscope shows the last capture's readings of the channel just picked.
    connect(measurementChannel, &ChannelSelector::choiceChanged, this, [this] {
        // Nothing is measured unless the last input was accepted; otherwise the pick shows with
        // the next good capture. The cached statistics are dropped first, because switching the
        // channel offsets may have moved the traces since they were computed.
        if (dataSet->lastInputAccepted()) {
            streamStatistics.reset(dataSet.get());
            showReadings();
        }
    });
    connect(channelControl, &ChannelControl::changedTriggerChannel, dataSet.get(),
            &DataSet::setTriggerChannel);

    connect(runControls->startButton(), &QPushButton::pressed, this, &ScopeWidget::startOsc);
    connect(runControls->stopButton(), &QPushButton::pressed, this, &ScopeWidget::stopOsc);
    connect(resetZoomButton, &QPushButton::pressed, plot, &ExtendedPlot::resetZoomAndReplot);
    new ButtonShortcut(ButtonShortcut::Single, singleBox, this);
    new ButtonShortcut(ButtonShortcut::ResetZoom, resetZoomButton, this);

    connect(offsetAction, &QAction::toggled, this, &ScopeWidget::setChannelOffset);
    connect(scriptAction, &QAction::triggered, this, &ScopeWidget::openJSFile);

    connect(this, &ScopeWidget::channelMeasured, this, &ScopeWidget::logMeasurement);
    connect(this, &ScopeWidget::yieldAverageVoltage, recorder.get(),
            QOverload<float>::of(&RecordWidget::record));
    connect(showRecordingButton, &QPushButton::pressed, recorder.get(), &RecordWidget::show);
    connect(showSpectrumButton, &QPushButton::pressed, spectrum.get(),
            &SpectralAnalysisWidget::show);
}

// Qt calls the slots of a signal in the order they were connected. On a reconnection the run light
// and the autoset, connected in buildControlDock(), therefore react first, and only then are the
// settings sent again. No start is sent, so the board waits for the next one.
void ScopeWidget::connectProtocol() {
    connect(protocol, &Protocol::binaryReceived, this, &ScopeWidget::displayData);
    connect(protocol, &Protocol::deviceReconnected, this, &ScopeWidget::configureAll);
    connect(protocol, &Protocol::deviceReconnected, this, &ScopeWidget::boardRestarted);
    // A log holds one run of one board.
    connect(protocol, &Protocol::deviceReconnected, logPanel, &ReadingLogPanel::stopLogging);
    connect(protocol, &Protocol::commandReceived, this, &ScopeWidget::commandReceived);
}

// A board that went or starts afresh takes no captures until it is started again; the run
// controls put the light out.
void ScopeWidget::boardRestarted() {
    runState = Stopped;
}

// Sends five settings as the controls show them now. Buffer size, trigger mode and trigger channel
// are left to startOsc(). A new setting has to be added to one of the two, or a restarted board
// keeps its own default for it.
void ScopeWidget::configureAll() {
    configureTrigger(triggerSlider->getValue());
    configureTriggerPosition(positionSlider->getValue());
    configureSampleRate(sampleRateControl->getValue());
    configureTriggerPolarity(0);
    configureChannels(channelControl->getActiveChannelMask());
}

// A reconnected or replugged board starts from its own defaults, and the reconnection sends
// only T, D, F, P, C: the settings that go out nowhere else are sent with every start, so that
// the board captures what the controls show.
void ScopeWidget::startOsc() {
    configureBufferSize(bufferSlider->getValue());
    configureTriggerMode(autoTriggerBox->checkState());
    configureTriggerChannel(channelControl->getTriggerChannel());
    // Goes out last, so that the board has the three settings above before it begins to capture.
    sendRunState();
}

// A snapshot that applySettings() can put back, run state included. The values are matched to the
// members of Settings by position, and the four check box states in a row would change places
// unnoticed.
ScopeWidget::Settings ScopeWidget::settings() const {
    return {triggerSlider->getValue(),
            positionSlider->getValue(),
            sampleRateControl->getValue(),
            bufferSlider->getValue(),
            channelControl->getActiveChannelMask(),
            channelControl->getTriggerChannel(),
            risingEdgeBox->isChecked(),
            fallingEdgeBox->isChecked(),
            autoTriggerBox->isChecked(),
            singleBox->isChecked(),
            runState};
}

// Puts a snapshot back in two steps. First the controls change without telling anyone, then the
// board is told once, through configureAll() and either stopOsc() or startOsc(). Whatever the
// silenced signals would have done inside the window has to be done by hand in between: the data
// set gets the channels and the level line is moved.
void ScopeWidget::applySettings(const Settings& wanted) {
    {
        // The boxes' own signals would send their settings one by one, and start or stop.
        const QSignalBlocker rising(risingEdgeBox);
        const QSignalBlocker falling(fallingEdgeBox);
        const QSignalBlocker automatic(autoTriggerBox);
        const QSignalBlocker single(singleBox);
        risingEdgeBox->setChecked(wanted.risingEdge);
        fallingEdgeBox->setChecked(wanted.fallingEdge);
        autoTriggerBox->setChecked(wanted.autoTrigger);
        singleBox->setChecked(wanted.single);
    }
    triggerSlider->setValueSilently(wanted.triggerLevel);
    positionSlider->setValueSilently(wanted.triggerPosition);
    sampleRateControl->setValueSilently(wanted.sampleRate);
    bufferSlider->setValueSilently(wanted.bufferSize);
    channelControl->showChannels(wanted.channelMask, wanted.triggerChannel);
    // Read back from the control and not taken from the snapshot. configureAll() reads the mask
    // for the board from the same place, so the data set and the board get the same one.
    dataSet->setChannelMask(channelControl->getActiveChannelMask());
    dataSet->setTriggerChannel(channelControl->getTriggerChannel());
    // Comes after the data set has its trigger channel, because the height of the line includes
    // that channel's offset.
    drawLevelLine(wanted.triggerLevel);

    configureAll();
    if (wanted.runState == Stopped) {
        stopOsc();
    } else {
        // The box decides between continuous and single captures, as it does for "Start".
        const QSignalBlocker single(singleBox);
        // The box is only lent to startOsc() and gets its wanted state back afterwards. With a
        // wanted run state of Running and the box wanted ticked, it is cleared, Start goes out
        // instead of Single, and the tick returns. The blocker keeps both changes from sending a
        // run command of their own.
        singleBox->setChecked(wanted.runState == SingleShot);
        startOsc();
        singleBox->setChecked(wanted.single);
    }
}

void ScopeWidget::startAcquisition() {
    startOsc();
}

// Qt disables the children of a disabled widget, so one call covers the whole Control tab, Start
// and Stop included. The Measurement tab, the menu and the plot stay usable.
void ScopeWidget::lockControls(bool locked) {
    controlPanel->setEnabled(!locked);
}

void ScopeWidget::sendRunState() {
    const bool single = singleBox->isChecked();
    runControls->start(single ? Command::RunValue::Single : Command::RunValue::Start);
    // Remembers what was asked for: advanceRunIndicator() ends a SingleShot with the next
    // transfer, while Running lasts until a stop or a reconnection.
    runState = single ? SingleShot : Running;
}

// A single capture that ends the run leaves the log running, so that one log can take a series
// of single captures; Stop ends it.
void ScopeWidget::stopOsc() {
    runControls->stop();
    runState = Stopped;
    // Auto clicks the same Stop button, so a run of Auto ends a log too.
    logPanel->stopLogging();
}

// Only the mode changes: the other settings went out with the start that is running.
void ScopeWidget::singleTriggerToggle() {
    if (runState != Stopped) {
        sendRunState();
    }
}

void ScopeWidget::configureTrigger(float value) {
    protocol->command(Command::Scope::TriggerLevel, functionId,
                      Encoding::Scope::triggerLevel(*converter, value));
}

void ScopeWidget::configureTriggerPosition(float value) {
    protocol->command(Command::Scope::TriggerPosition, functionId,
                      Encoding::Scope::triggerPositionTenths(value));
}

void ScopeWidget::configureSampleRate(float value) {
    protocol->command(Command::Scope::SampleRate, functionId,
                      DataConverter::convertSampleRate(value));
}

// One command carries both edges, so a change of either box sends the state of both. The argument
// is only there to fit the signal, which is why configureAll() can pass 0.
void ScopeWidget::configureTriggerPolarity(int) {
    protocol->command(
        Command::Scope::TriggerEdges, functionId,
        Encoding::Scope::triggerEdges(risingEdgeBox->isChecked(), fallingEdgeBox->isChecked()));
}

// The value is the box's Qt::CheckState and goes out unchanged: 0 for a clear box and 2, not 1,
// for a ticked one. startOsc() passes checkState() instead of isChecked() so that it sends the
// same numbers.
void ScopeWidget::configureTriggerMode(int value) {
    protocol->command(Command::Scope::TriggerMode, functionId, static_cast<unsigned int>(value));
}

void ScopeWidget::configureBufferSize(float value) {
    protocol->command(Command::Scope::BufferSize, functionId, Encoding::Scope::bufferSize(value));
}

void ScopeWidget::configureChannels(uint32_t channelMask) {
    protocol->command(Command::Scope::Channels, functionId, channelMask);
}

void ScopeWidget::configureTriggerChannel(int channel) {
    protocol->command(Command::Scope::TriggerChannel, functionId,
                      Encoding::Scope::triggerChannel(channel));
}

// The signal brings no reply with it, so the latest one is fetched, and dropped if it belongs to
// another function. The clock is only stored; the rate is worked out when a divisor arrives, so a
// new clock takes effect with the next divisor.
void ScopeWidget::commandReceived() {
    const CommandRecord* reply = protocol->getLastCommand();
    if (reply->functionId != functionId) {
        return;
    }
    switch (reply->code) {
    case Reply::Scope::BaseFrequency:
        baseClock = reply->value;
        break;
    case Reply::Scope::Divisor:
        showRealSampleRate(reply->value);
        break;
    case Reply::Scope::InputImpedance:
        showInputImpedance(reply->value);
        break;
    default:
        break;
    }
}

void ScopeWidget::showRealSampleRate(quint32 divisor) {
    // A zero divisor would show an infinite rate; the board cannot sample that way.
    if (baseClock == 0 || divisor == 0) {
        return;
    }
    // Converted before the division to keep the fraction: a clock of 72000000 with a divisor of 7
    // gives 10285714.29 Hz, where whole numbers would give 10285714. The result also becomes the
    // time base of the frequency reading in showWaveformMeasurement().
    realSampleRate = static_cast<double>(baseClock) / divisor;
    sampleRateControl->setRealValue(static_cast<float>(realSampleRate));
    emit sampleRateReported(realSampleRate);
}

void ScopeWidget::showInputImpedance(quint32 ohms) {
    double scaled = 0.0;
    const char* prefix = DataConverter::getUnitPrefix(ohms, &scaled);
    impedanceLabel->setText(tr("Maximum input impedance: %1 %2Ohms")
                                .arg(scaled, 0, 'g', ImpedanceDigits)
                                .arg(QString::fromLatin1(prefix)));
}

// The signal goes to the other instrument windows as well, so a null transfer is an ordinary case:
// nothing is waiting for this function.
void ScopeWidget::displayData() {
    BinaryTransfer* transfer = protocol->popTransfer(functionId);
    if (transfer == nullptr) {
        return;
    }
    // Comes before the decoding, so a single run ends with its first transfer even when the
    // payload is then rejected.
    advanceRunIndicator();

    const float level = triggerSlider->getValue();
    // The position goes in as a fraction, 50 % as 0.5. The trigger and the sampling frequency are
    // set ahead of dataInput(), so that they are in place when the capture is decoded.
    dataSet->setTrigger(positionSlider->getValue() * PercentToFraction, level);
    const float fs = sampleRateControl->getValue() * HertzToKilohertz;
    dataSet->setSamplingFrequency(fs);

    const double top = dataSet->dataInput(transfer, converter);
    // A rejected payload leaves the previous capture in the set; showing, measuring or
    // recording it again would present a measurement that was never made.
    if (!dataSet->lastInputAccepted()) {
        return;
    }
    // Goes out before the averaging changes the traces, so a directly connected listener gets the
    // samples as they were decoded. Everything further down, the readings, the spectrum and the
    // script included, works on the averaged set.
    emit captureDecoded(dataSet.get());
    averaging.average(dataSet.get(), converter->getDestMax());
    plot->setDataSet(dataSet.get());

    const int samples = dataSet->getXAxis()->size();
    samplesLabel->setReading(tr("Samples: %1").arg(samples));
    plot->lazyZoomX(0.0, samples / fs);
    // A single stream is shown against the converter's full range, which does not change with the
    // signal. Several streams may be stacked above one another, so the range reaches to the top of
    // the stack that dataInput() returned.
    plot->lazyZoomY(0.0, dataSet->length() > 1 ? top : converter->getDestMax());
    drawTriggerLines(samples, fs, top);
    // The board may send captures faster than the screen shows them: each one is processed in
    // full, and the screen shows the newest at its next frame.
    plot->replotAtNextFrame();

    measureChannels();
    runScript();
    // Has to stay last. In this call Auto may stop the run, change the controls and start again,
    // and by now nothing here still needs the old settings.
    emit captureShown();
}

// A single run is over with this transfer, so the state goes to Stopped without a Stop command.
// From then on a click on the Single box sends nothing. The log is not touched here.
void ScopeWidget::advanceRunIndicator() {
    if (runState == SingleShot) {
        runControls->light()->stop();
        runState = Stopped;
    } else {
        runControls->light()->ping();
    }
}

void ScopeWidget::drawTriggerLines(int samples, float fs, double top) {
    const float position = positionSlider->getValue();
    // Rounded down to a whole sample before it becomes a time. With 1000 samples at 10 kHz and a
    // position of 50 % that is sample 500, drawn at 50 ms.
    const float triggerTime = std::floor(samples * position * PercentToFraction) / fs;
    // The time of the last sample, 99.9 ms for 1000 samples at 10 kHz. It is kept in a member
    // because the level line is also redrawn between captures, when the slider or the offsets
    // change and no sample count is passed along.
    levelLineEnd = (samples - 1) / fs;
    drawLevelLine(triggerSlider->getValue());
    triggerPositionLine->start->setCoords(triggerTime, top);
    triggerPositionLine->end->setCoords(triggerTime, 0.0);
    triggerLevelLine->setVisible(true);
    triggerPositionLine->setVisible(true);
}

// The level line sits on the trigger channel's trace, so it carries that trace's display offset.
void ScopeWidget::drawLevelLine(double level) {
    // A level of 1.5 V on a trace raised by 3.0 is drawn at 4.5, while the slider still reads 1.5.
    const double height = level + dataSet->getTriggerChannelOffset();
    triggerLevelLine->start->setCoords(0.0, height);
    triggerLevelLine->end->setCoords(levelLineEnd, height);
}

int ScopeWidget::measuredChannel() const {
    return measurementChannel->measuredChannel();
}

ChannelSelector* ScopeWidget::addChannelSelector(const QString& caption, const QString& name) {
    auto* selector = new ChannelSelector(caption, ChannelCount, InitialChannelMask);
    selector->setObjectName(name);
    return selector;
}

// The readings, the recorder and the spectrum each take the channel they were given; a
// channel's statistics are computed once for all that take it. A channel without voltages
// (digital, or empty) leaves the readings that would take it as they were.
void ScopeWidget::measureChannels() {
    streamStatistics.reset(dataSet.get());
    if (showReadings()) {
        const int stream = measurementChannel->streamIn(dataSet.get());
        // Depends on showReadings() having run just before. Its true result means that the
        // statistics of this stream are not null, and it has left in waveform the values that
        // readings() copies.
        emit channelMeasured(
            readings(stream, *streamStatistics.of(stream), dataSet->getData(stream)->getOffset()));
    }
    recordChosenChannel();
    showSpectrum();
}

bool ScopeWidget::showReadings() {
    const int stream = measurementChannel->streamIn(dataSet.get());
    const SignalMeasurement* statistics = streamStatistics.of(stream);
    // The test has to come before the stream is used: statistics exist only for a stream with
    // voltages, and only then may getDouble() be dereferenced below.
    if (statistics == nullptr) {
        return false;
    }
    DataStream* measured = dataSet->getData(stream);
    showStatistics(*statistics, measured->getOffset());
    showWaveformMeasurement(*measured->getDouble(), measured->getOffset(), *statistics);
    return true;
}

// Average, minimum and maximum were taken from the shifted trace, so the display offset comes off
// again: 4.65 on a trace raised by 3.0 is reported as 1.65 V. Noise is a spread, which a shift
// leaves unchanged. The waveform values were measured with the offset already given.
ChannelReadings ScopeWidget::readings(int stream, const SignalMeasurement& statistics,
                                      double offset) const {
    ChannelReadings result;
    // The data set numbers channels from 1 and the readings count from 0; logMeasurement() adds
    // the 1 back for its column.
    result.channel = dataSet->channelNumber(stream) - 1;
    result.average = statistics.average - offset;
    result.min = statistics.min - offset;
    result.max = statistics.max - offset;
    result.noise = statistics.noise;
    result.peakToPeak = waveform.peakToPeak;
    result.rms = waveform.rms;
    result.frequency = waveform.frequency;
    result.period = waveform.period;
    result.dutyCycle = waveform.dutyCycle;
    return result;
}

void ScopeWidget::recordChosenChannel() {
    const int stream = recorderChannel->streamIn(dataSet.get());
    const SignalMeasurement* statistics = streamStatistics.of(stream);
    if (statistics != nullptr) {
        const double offset = dataSet->getData(stream)->getOffset();
        // Without the display offset, so that switching the stacking on or off does not put a step
        // into the recording.
        emit yieldAverageVoltage(static_cast<float>(statistics->average - offset));
    }
}

void ScopeWidget::showStatistics(const SignalMeasurement& statistics, double offset) {
    averageLabel->setReading(
        StatisticsText::volts(tr("Average: %1 V"), statistics.average - offset));
    maxLabel->setReading(StatisticsText::volts(tr("Max: %1 V"), statistics.max - offset));
    minLabel->setReading(StatisticsText::volts(tr("Min: %1 V"), statistics.min - offset));
    noiseLabel->setReading(StatisticsText::volts(tr("Noise: %1 V"), statistics.noise));
}

// The signal's frequency is a matter of real time, so it is measured against the rate the board
// reports it samples at; until the board has told, the requested one stands in.
void ScopeWidget::showWaveformMeasurement(const QVector<double>& samples, double offset,
                                          const SignalMeasurement& statistics) {
    const double sampleRate = realSampleRate > 0.0 ? realSampleRate : sampleRateControl->getValue();
    // The threshold is a fraction of the converter's range, and ScopeAutoset computes it by the
    // same formula. Both should change together, so that Auto and the readings judge a signal by
    // the same swing.
    waveform.setMinimumSwing(converter->getDestMax() * WaveformMeasurement::MinimumSwingOfRange);
    waveform.input(samples.constData(), samples.size(), statistics, offset, sampleRate);
    frequencyLabel->setReading(StatisticsText::prefixed(tr("Frequency: %1 %2Hz"),
                                                        tr("Frequency: ---"), waveform.frequency));
    periodLabel->setReading(
        StatisticsText::prefixed(tr("Period: %1 %2s"), tr("Period: ---"), waveform.period));
    dutyLabel->setReading(
        StatisticsText::percent(tr("Duty cycle: %1 %"), tr("Duty cycle: ---"), waveform.dutyCycle));
    peakToPeakLabel->setReading(StatisticsText::volts(tr("Vpp: %1 V"), waveform.peakToPeak));
    rmsLabel->setReading(StatisticsText::volts(tr("RMS: %1 V"), waveform.rms));
}

// The readings as the "Measurement" tab shows them; a frequency the signal does not have leaves
// its field empty.
void ScopeWidget::logMeasurement(const ChannelReadings& readings) {
    if (!logPanel->isLogging()) {
        return;
    }
    // The same vector serves every row. All five fields are written below, so nothing is carried
    // over from the row before.
    loggedValues.resize(Logged);
    loggedValues[LoggedChannel] = readings.channel + 1;
    loggedValues[LoggedAverage] = readings.average;
    loggedValues[LoggedMinimum] = readings.min;
    loggedValues[LoggedMaximum] = readings.max;
    loggedValues[LoggedFrequency] = readings.frequency;
    logPanel->logReading(loggedValues);
}

// The spectrum window gets every capture, shown or not, with the channel's mean as its DC level.
void ScopeWidget::showSpectrum() {
    const int stream = spectrumChannel->streamIn(dataSet.get());
    const SignalMeasurement* statistics = streamStatistics.of(stream);
    if (statistics == nullptr) {
        return;
    }
    const QVector<double>& samples = *dataSet->getData(stream)->getDouble();
    // The mean keeps its display offset here, unlike the recorded average, because the samples
    // handed over with it carry the same offset.
    spectrum->input(samples.constData(), samples.size(), statistics->average,
                    sampleRateControl->getValue());
}

void ScopeWidget::runScript() {
    if (!scriptBox->isChecked() || !script) {
        return;
    }
    // The script is handed the one wrapper made around dataSet in the constructor, so it reads the
    // current capture through it and no samples are converted for the call here.
    showScriptResult(script->callForRows({dataSetValue}));
}

// An array of {name, value} objects fills the table; an error is logged and anything else
// leaves the table as it was.
void ScopeWidget::showScriptResult(const ScriptRows& result) {
    logScriptError(result);
    // A call that gave nothing leaves the problem line alone, so an earlier message stays in view.
    // Rows or an error replace it.
    if (result.outcome != ScriptRows::Nothing) {
        showScriptProblem(ScriptProblem::ofCall(result));
    }
    if (result.outcome != ScriptRows::Rows) {
        return;
    }
    noteScriptLimits(result);
    // Also takes away the rows left from a longer result before. Rows that are new have no items
    // yet, which setResultCell() allows for.
    scriptResults->setRowCount(result.rows.size());
    for (int row = 0; row < result.rows.size(); ++row) {
        setResultCell(row, ResultNameColumn, result.rows.at(row).first);
        setResultCell(row, ResultValueColumn, result.rows.at(row).second);
    }
}

// A script that fails the same way on every capture would fill the log with one line per
// capture: an error is logged when it differs from the last one, or follows a good run.
void ScopeWidget::logScriptError(const ScriptRows& result) {
    if (result.outcome != ScriptRows::Thrown) {
        // Only rows count as a good run. The same error twice, then rows, then that error again
        // make two lines in the log: the repeat is dropped, and the rows clear the memory. An
        // outcome that is neither leaves the memory as it is.
        if (result.outcome == ScriptRows::Rows)
            loggedScriptError.clear();
        return;
    }
    const QString line = QStringLiteral("Uncaught exception at line %1 : %2")
                             .arg(result.errorLine)
                             .arg(result.errorText);
    if (line == loggedScriptError)
        return;
    loggedScriptError = line;
    qDebug().noquote() << line;
}

// Said beside the table and in the log once, when it changes, not with every capture.
void ScopeWidget::noteScriptLimits(const ScriptRows& result) {
    QStringList limits;
    // The result counts what the script returned apart from what was kept: with 500 offered and
    // 200 kept, the note names both numbers. If texts were cut as well, the second sentence
    // follows on the same line.
    if (result.offered > result.rows.size())
        limits.append(tr("The script returned %1 rows; the first %2 are shown.")
                          .arg(result.offered)
                          .arg(result.rows.size()));
    if (result.textCut)
        limits.append(
            tr("Texts longer than %1 characters are cut.").arg(LiveJSScript::MaximumText));
    const QString note = limits.join(QLatin1Char(' '));
    // The label's own text is the memory of what was last said. An unchanged note is neither set
    // nor logged again, and a result within the limits empties and hides the label without a log
    // line.
    if (note == scriptNote->text())
        return;
    scriptNote->setText(note);
    scriptNote->setVisible(!note.isEmpty());
    if (!note.isEmpty())
        qDebug().noquote() << "JS Script result:" << note;
}

// An item is made the first time a cell is filled and reused for later captures. The table owns
// the items it is given, so nothing has to be deleted here.
void ScopeWidget::setResultCell(int row, int column, const QString& text) {
    QTableWidgetItem* cell = scriptResults->item(row, column);
    if (cell == nullptr) {
        scriptResults->setItem(row, column, new QTableWidgetItem(text));
        return;
    }
    cell->setText(text);
}

void ScopeWidget::openJSFile() {
    const QString fileName =
        FileChooser::openFileName(this, tr("Open Script"), tr("Script Files (*.js)"));
    // A cancelled dialog gives an empty name, and the script in use stays.
    if (fileName.isEmpty()) {
        return;
    }
    // The old script goes before the new one is made, so the two do not share the engine, and its
    // connection to loaded goes with it. The remembered error is cleared as well, so that the new
    // script's first error is logged even if it reads the same.
    script.reset();
    loggedScriptError.clear();
    script = std::make_unique<LiveJSScript>(&engine, fileName);
    // Shown by hand once, because loaded is connected only afterwards and whatever the constructor
    // found would otherwise stay unseen. Later loads report through the signal.
    showScriptProblem(script->problem());
    connect(script.get(), &LiveJSScript::loaded, this,
            [this] { showScriptProblem(script->problem()); });
}

// The last thing that went wrong stays in view until a load or a call goes right.
void ScopeWidget::showScriptProblem(const QString& problem) {
    scriptProblem->setText(problem);
    scriptProblem->setVisible(!problem.isEmpty());
}

// Until the first capture the line is hidden, so moving the slider changes only its coordinates.
void ScopeWidget::repaintTrigger(float value) {
    drawLevelLine(value);
    plot->replot();
}

// Works on the capture already in the set, so a stopped oscilloscope restacks its traces at once.
void ScopeWidget::setChannelOffset(bool value) {
    const double top =
        dataSet->setOffsetCalculation(value ? DataSet::Stacked : DataSet::DigitalOnly, 0.0);
    plot->setDataSet(dataSet.get());
    if (top > MinimumStackHeight) {
        plot->lazyZoomY(0.0, top);
    }
    // The trigger channel's trace may just have moved, and the line has to move with it although
    // the level is the same.
    drawLevelLine(triggerSlider->getValue());
    plot->replot();
}

// With averaging on, the analog traces become the block average of the last captures.
void ScopeWidget::configureAveraging(float value) {
    // The slider's value is cut to a whole number, 4.9 to 4, and held at 0 or above before the
    // cast, since a negative number would wrap round to a huge unsigned depth.
    averaging.setDepth(static_cast<unsigned int>(std::max(0, static_cast<int>(value))));
}
