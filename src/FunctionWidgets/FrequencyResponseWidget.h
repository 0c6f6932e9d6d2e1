#ifndef FREQUENCYRESPONSEWIDGET_H
#define FREQUENCYRESPONSEWIDGET_H

#include "FrequencySweep.h"
#include "ToneMeasurement.h"

#include <QVector>
#include <QWidget>

class CsvWriter;
class ExtendedPlot;
class FrequencyControl;
class GeneratorWidget;
class Protocol;
class QCPItemStraightLine;
class QCPItemText;
class QCPItemTracer;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class RunningIcon;
class ScopeWidget;
class SliderControl;

// The "Frequency response" window: a sweep of the generator through a circuit, its gain in dB
// and its phase in degrees against a logarithmic frequency axis, drawn point by point, with
// the -3 dB frequencies and the peak marked.
class FrequencyResponseWidget : public QWidget {
    Q_OBJECT
public:
    // The controls that a saved setup reads and sets as the user does; the channels' boxes
    // list CH1 to CH4 in order.
    struct SetupControls {
        FrequencyControl* start;
        FrequencyControl* stop;
        SliderControl* pointsPerDecade;
        SliderControl* totalPoints;
        SliderControl* amplitude;
        SliderControl* offset;
        SliderControl* settleTime;
        QComboBox* referenceChannel;
        QComboBox* responseChannel;
    };

    FrequencyResponseWidget(Protocol* protocol, ScopeWidget* scope, GeneratorWidget* generator);

    SetupControls setupControls() const {
        return {startControl,  stopControl,   pointsControl, totalPointsControl, amplitudeControl,
                offsetControl, settleControl, referenceBox,  responseBox};
    }

    // The functions of the board that a sweep needs.
    static const QVector<int>& neededFunctions();

    const QVector<ResponsePoint>& points() const { return measured; }
    // The -3 dB frequencies of the last finished sweep, in ascending order.
    const QVector<double>& cutoffFrequencies() const { return cutoffs; }
    FrequencySweep* sweep() const { return sweeper; }
    // While the reason is not empty, a sweep is refused with it: the generator is someone else's.
    void setStartRefusal(const QString& reason);

public slots:
    void startSweep();
    void stopSweep();

private slots:
    void sweepStarted(int points);
    void pointMeasured(int index, const ResponsePoint& point);
    void sweepFinished(FrequencySweep::Outcome outcome);
    void showProgress();

private:
    QWidget* buildControls();
    ExtendedPlot* buildPlot(const QString& yLabel, const QString& yUnit);
    void clearResult();
    void markResult();
    void writeTable(CsvWriter& csv) const;
    FrequencySweep::Request request() const;

    FrequencySweep* sweeper;

    ExtendedPlot* gainPlot = nullptr;
    ExtendedPlot* phasePlot = nullptr;
    FrequencyControl* startControl = nullptr;
    FrequencyControl* stopControl = nullptr;
    SliderControl* pointsControl = nullptr;
    SliderControl* totalPointsControl = nullptr;
    SliderControl* amplitudeControl = nullptr;
    SliderControl* offsetControl = nullptr;
    SliderControl* settleControl = nullptr;
    QComboBox* referenceBox = nullptr;
    QComboBox* responseBox = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    RunningIcon* light = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* progressLabel = nullptr;
    QLabel* timeLabel = nullptr;
    QLabel* resultLabel = nullptr;
    QTimer* clockTimer = nullptr;
    QString startRefusal;

    QVector<ResponsePoint> measured;
    QVector<double> frequencies;
    QVector<double> gains;
    QVector<double> phases;
    PhaseUnwrapper unwrapper;
    QVector<double> cutoffs;
    QVector<QCPItemStraightLine*> cutoffLines;
    QCPItemStraightLine* cutoffLevelLine = nullptr;
    QCPItemTracer* peakMark = nullptr;
    QCPItemText* peakLabel = nullptr;
    int plannedPoints = 0;
    // The view's home ranges, widened by every point.
    double lowestGain = 0.0;
    double highestGain = 0.0;
    double lowestPhase = 0.0;
    double highestPhase = 0.0;
};

#endif // FREQUENCYRESPONSEWIDGET_H
