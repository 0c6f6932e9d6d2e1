#ifndef SCOPEWIDGET_H
#define SCOPEWIDGET_H

#include "CaptureAveraging.h"
#include "ChannelReadings.h"
#include "SignalMeasurement.h"
#include "StreamStatistics.h"
#include "WaveformMeasurement.h"

#include <QJSEngine>
#include <QJSValue>
#include <QMainWindow>

#include <cstdint>
#include <memory>

class ChannelControl;
class ChannelSelector;
class DataConverter;
class DataSet;
class DataStream;
class ExtendedPlot;
class FrequencyControl;
class LiveJSScript;
class Protocol;
class QAction;
class QCheckBox;
class QCPItemLine;
class QDockWidget;
class QLabel;
class ReadoutLabel;
class QPushButton;
class QTableWidget;
class ReadingLogPanel;
struct ScriptRows;
class QWidget;
class RecordWidget;
class RunControls;
class ScopeAutoset;
class SliderControl;
class SpectralAnalysisWidget;

// The oscilloscope window: configures the board's acquisition, starts and stops it, and shows
// every capture with its trigger marks and the statistics of the channel its "Measurement" tab
// picks (the first channel on, unless the user picks another).
class ScopeWidget : public QMainWindow {
    Q_OBJECT
public:
    // One variable holds the whole state, so a single capture and continuous running can't both be
    // set at once.
    enum RunState { Stopped = 0, Running = 1, SingleShot = 2 };

    // The controls that a saved setup reads and sets as the user does, and the companion
    // windows it opens.
    struct SetupControls {
        SliderControl* triggerLevel;
        QCheckBox* risingEdge;
        QCheckBox* fallingEdge;
        QCheckBox* autoTrigger;
        QCheckBox* single;
        ChannelControl* channels;
        SliderControl* triggerPosition;
        FrequencyControl* sampleRate;
        SliderControl* bufferSize;
        SliderControl* averaging;
        QAction* offsetChannels;
        ChannelSelector* measuredChannel;
        ChannelSelector* recordedChannel;
        ChannelSelector* spectrumChannel;
        QWidget* recorder;
        SpectralAnalysisWidget* spectrum;
    };

    // What the acquisition controls show, for a caller that takes the board over for a while
    // and gives it back as the user left it.
    struct Settings {
        float triggerLevel;
        float triggerPosition;
        float sampleRate;
        float bufferSize;
        uint32_t channelMask;
        int triggerChannel;
        bool risingEdge;
        bool fallingEdge;
        bool autoTrigger;
        bool single;
        RunState runState;
    };

    ScopeWidget(Protocol* protocol, int functionId, DataConverter* converter);
    // Defined out of line because the unique_ptr members point to classes that are incomplete
    // here; deleting them needs the full definitions.
    ~ScopeWidget() override;
    ScopeWidget(const ScopeWidget&) = delete;
    ScopeWidget& operator=(const ScopeWidget&) = delete;

    // The channel (from 0) the "Measurement" tab reads while the channels now on stay on;
    // MeasuredChannel::None when no channel is on.
    int measuredChannel() const;
    Settings settings() const;
    // The controls show the settings and every one goes to the board at once, the run state
    // last; a running state starts the acquisition as "Start" does.
    void applySettings(const Settings& wanted);
    // Starts the acquisition as "Start" does with the settings in force.
    void startAcquisition();
    // While locked the user cannot change the acquisition: someone else drives it.
    void lockControls(bool locked);
    // The rate the board last said it samples at; 0 before it has told.
    double boardSampleRate() const { return realSampleRate; }

    SetupControls setupControls() const;

public slots:
    void configureAll();
    void boardRestarted();
    void commandReceived();

signals:
    void yieldAverageVoltage(float value);
    // The "Measurement" tab's readings of every capture.
    void channelMeasured(const ChannelReadings& readings);
    void measuredChannelChanged(int channel);
    // A capture was decoded and shown.
    void captureShown();
    // Every capture the board sends, decoded, before the display averages it.
    void captureDecoded(DataSet* capture);
    // The board said at which rate it samples, after every sample rate sent.
    void sampleRateReported(double hertz);

private slots:
    void startOsc();
    void stopOsc();
    void singleTriggerToggle();
    void configureTrigger(float value);
    void configureTriggerPosition(float value);
    void configureSampleRate(float value);
    void configureTriggerPolarity(int unused);
    void configureTriggerMode(int value);
    void configureBufferSize(float value);
    // ChannelControl reports a mask with bit i standing for channel i counted from 0: channels 1
    // and 3 of the captions give 1 + 4 = 5. Its trigger channel is a plain 0-based number, not a
    // mask.
    void configureChannels(uint32_t channelMask);
    void configureTriggerChannel(int channel);

    void displayData();
    void repaintTrigger(float value);
    void configureAveraging(float value);
    void setChannelOffset(bool value);
    void openJSFile();
    void logMeasurement(const ChannelReadings& readings);

private:
    void buildMenu();
    void buildPlot();
    // The three builders return the docks that arrangeDocks() takes, so they have to run before
    // it.
    QDockWidget* buildControlDock();
    QDockWidget* buildMeasurementDock();
    QDockWidget* buildStatusDock();
    void arrangeDocks(QDockWidget* control, QDockWidget* measurementDock, QDockWidget* status);
    void connectControls();
    void connectProtocol();

    void sendRunState();
    void advanceRunIndicator();
    void drawTriggerLines(int samples, float fs, double top);
    void drawLevelLine(double level);
    ChannelSelector* addChannelSelector(const QString& caption, const QString& name);
    void measureChannels();
    bool showReadings();
    void recordChosenChannel();
    void showSpectrum();
    void showStatistics(const SignalMeasurement& statistics, double offset);
    void showWaveformMeasurement(const QVector<double>& samples, double offset,
                                 const SignalMeasurement& statistics);
    ChannelReadings readings(int stream, const SignalMeasurement& statistics, double offset) const;
    void runScript();
    void showScriptResult(const ScriptRows& result);
    void logScriptError(const ScriptRows& result);
    void noteScriptLimits(const ScriptRows& result);
    void showScriptProblem(const QString& problem);
    void setResultCell(int row, int column, const QString& text);
    void showRealSampleRate(quint32 divisor);
    void showInputImpedance(quint32 ohms);

    Protocol* protocol;
    int functionId;
    DataConverter* converter;
    std::unique_ptr<DataSet> dataSet;
    RunState runState = Stopped;
    quint32 baseClock = 0;
    double levelLineEnd = 100.0;
    CaptureAveraging averaging;
    WaveformMeasurement waveform;
    StreamStatistics streamStatistics;
    // The rate the board really samples at, once it has told; 0 before.
    double realSampleRate = 0.0;

    // The secondary windows are top-level and only hidden when closed.
    std::unique_ptr<RecordWidget> recorder;
    std::unique_ptr<SpectralAnalysisWidget> spectrum;
    QJSEngine engine;
    // Declared after the engine so that the value is released while its engine still exists; the
    // script below goes before both.
    QJSValue dataSetValue;
    std::unique_ptr<LiveJSScript> script;

    // These pointers delete nothing themselves. Widgets that are children of the window are
    // deleted by the QWidget base, after the members above are already gone, so their destruction
    // must not reach back into those members.
    ExtendedPlot* plot = nullptr;
    QCPItemLine* triggerLevelLine = nullptr;
    QCPItemLine* triggerPositionLine = nullptr;
    QAction* offsetAction = nullptr;

    SliderControl* triggerSlider = nullptr;
    SliderControl* positionSlider = nullptr;
    FrequencyControl* sampleRateControl = nullptr;
    SliderControl* bufferSlider = nullptr;
    SliderControl* averagingSlider = nullptr;
    QCheckBox* risingEdgeBox = nullptr;
    QCheckBox* fallingEdgeBox = nullptr;
    QCheckBox* autoTriggerBox = nullptr;
    QCheckBox* singleBox = nullptr;
    ChannelControl* channelControl = nullptr;
    // What the "Measurement" tab, the recorder and the spectrum read.
    ChannelSelector* measurementChannel = nullptr;
    ChannelSelector* recorderChannel = nullptr;
    ChannelSelector* spectrumChannel = nullptr;
    QPushButton* resetZoomButton = nullptr;
    QPushButton* showRecordingButton = nullptr;
    QPushButton* showSpectrumButton = nullptr;
    QCheckBox* scriptBox = nullptr;
    QTableWidget* scriptResults = nullptr;
    // What of the script's last result the table could not take; empty when it took all.
    QLabel* scriptNote = nullptr;
    // The last problem of the script's load or call; empty once one goes right.
    QLabel* scriptProblem = nullptr;
    // The last error logged, so that one that repeats with every capture is logged once.
    QString loggedScriptError;
    QAction* scriptAction = nullptr;
    RunControls* runControls = nullptr;
    ScopeAutoset* autoset = nullptr;
    ReadingLogPanel* logPanel = nullptr;
    // The row being logged, kept so that no capture allocates it anew.
    QVector<double> loggedValues;
    QWidget* controlPanel = nullptr;

    ReadoutLabel* samplesLabel = nullptr;
    ReadoutLabel* averageLabel = nullptr;
    ReadoutLabel* maxLabel = nullptr;
    ReadoutLabel* minLabel = nullptr;
    ReadoutLabel* noiseLabel = nullptr;
    ReadoutLabel* frequencyLabel = nullptr;
    ReadoutLabel* periodLabel = nullptr;
    ReadoutLabel* dutyLabel = nullptr;
    ReadoutLabel* peakToPeakLabel = nullptr;
    ReadoutLabel* rmsLabel = nullptr;
    QLabel* impedanceLabel = nullptr;
};

#endif // SCOPEWIDGET_H
