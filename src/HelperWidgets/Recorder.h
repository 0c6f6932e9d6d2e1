#ifndef RECORDER_H
#define RECORDER_H

#include "ProtocolCodes.h"
#include "RecordTable.h"

#include <QString>
#include <QVector>
#include <QWidget>

class ExtendedPlot;
class QCloseEvent;
class QLabel;
class QShowEvent;
class QVBoxLayout;

// What the recorder windows share: a strip chart in seconds beside a panel of "Start", "Stop",
// "Clear", the noise label and "Compute noise". Values are taken only between "Start" and
// "Stop"; a hidden recorder goes on recording but draws only once shown; a close request may
// only hide the window. The plot's menu offers "Store all channels…", every recorded series
// beside its times in a CSV file.
class Recorder : public QWidget {
    Q_OBJECT
public:
    // A control of the recorder's owner, placed below the panel's own.
    void insertPanelControl(QWidget* control);

protected:
    Recorder(bool hideOnClose, double window);

    // Axis labels, title, cursor formats for an axis in seconds, point markers and the home view;
    // graphs added before get the point markers.
    void setUpPlot(const QString& title, const QString& yLabel);
    // Lays out the plot beside the panel and connects the panel's buttons.
    void buildPanel();
    // A hidden recorder draws when it is shown again; a shown one with the screen's next frame.
    void replotIfShown();
    // The recorded series for "Store all channels…", in the order of the file's columns.
    virtual QVector<RecordTable::Column> recordedColumns() const = 0;
    bool isRecording() const;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // Home ranges before anything is recorded: the time window and the converters' voltage range.
    static constexpr double InitialMinValue = 0.0;
    static constexpr double InitialMaxValue = Encoding::Analog::NominalVolts;
    // Space kept above and below the recorded extremes.
    static constexpr double ValueMargin = 0.1;

    ExtendedPlot* plot;
    const double window;
    QLabel* noiseDisplay;

protected slots:
    virtual void clearRecord() = 0;
    virtual void computeNoise() = 0;

private slots:
    void startRecording();
    void stopRecording();

private:
    bool recording = false;
    const bool hideOnClose;
    QVBoxLayout* panel = nullptr;
};

#endif // RECORDER_H
