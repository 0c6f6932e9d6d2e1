#ifndef VOLTMETERWIDGET_H
#define VOLTMETERWIDGET_H

#include "VoltmeterReading.h"

#include <QPointer>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <array>
#include <memory>

class DataConverter;
class GeneratorWidget;
class MultiRecordWidget;
class Protocol;
class QComboBox;
class QLabel;
class QPushButton;
class ReadingLogPanel;
class ResponseMeasurement;
class RunControls;
class SliderControl;

// The voltmeter window (function id 3): shows the averages of the board's inputs and its supply
// voltage, records them, and hosts the DC analysis that steps the generator's fixed voltage
// while it measures.
class VoltmeterWidget : public QWidget {
    Q_OBJECT
public:
    // The controls that a saved setup reads and sets as the user does, and the companion
    // windows it opens.
    struct SetupControls {
        SliderControl* samples;
        QComboBox* source;
        QWidget* recorder;
        ResponseMeasurement* dcAnalysis;
    };

    VoltmeterWidget(Protocol* protocol, int functionId, DataConverter* converter);
    ~VoltmeterWidget() override;
    VoltmeterWidget(const VoltmeterWidget&) = delete;
    VoltmeterWidget& operator=(const VoltmeterWidget&) = delete;

    SetupControls setupControls() const;

    // The generator whose fixed output voltage the DC analysis steps.
    void setGenerator(GeneratorWidget* generator);
    ResponseMeasurement* dcAnalysisWindow() const { return dcAnalysis.get(); }

public slots:
    void startVoltmeter();
    void stopVoltmeter();
    void displayData();
    void configureNumSamples(float value);
    void selectRecordingSource(int index);

private slots:
    void startSweep();

signals:
    // The selected value of every reading in volts, and the seconds the reading covers.
    void yieldVoltage(float value, float time);

private:
    void buildWindow();
    void connectControls();
    void showReading();
    void recordReading();
    void logReading();
    void forgetReadings();

    Protocol* protocol;
    int functionId;
    DataConverter* converter;
    int recordingSource = VoltmeterReading::Voltage1;
    VoltmeterReading reading;
    QPointer<GeneratorWidget> sweptGenerator;

    // Top-level windows of their own, only hidden when closed.
    std::unique_ptr<MultiRecordWidget> recorder;
    std::unique_ptr<ResponseMeasurement> dcAnalysis;

    std::array<QLabel*, VoltmeterReading::QuantityCount> valueLabels{};
    QStringList valueFormats;
    QStringList initialTexts;
    SliderControl* samplesControl = nullptr;
    RunControls* runControls = nullptr;
    QPushButton* showRecordingButton = nullptr;
    QPushButton* showDcAnalysisButton = nullptr;
    QComboBox* sourceBox = nullptr;
    ReadingLogPanel* logPanel = nullptr;
    // The values of the reading being logged, kept so that no row allocates them anew.
    QVector<double> loggedValues;
};

#endif // VOLTMETERWIDGET_H
