#ifndef RESPONSEMEASUREMENT_H
#define RESPONSEMEASUREMENT_H

#include "DcSweep.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

class ExtendedPlot;
class QLabel;
class QPushButton;
class QTimer;
class SliderControl;

// Measures a static transfer curve: steps an output from a start to a stop value, waits at each
// step, takes the input that arrived last and plots input against output. It talks to the
// source and the meter only through its signals and its input slot.
class ResponseMeasurement : public QWidget {
    Q_OBJECT
public:
    // The unit names are taken for the callers' sake; nothing shows them.
    ResponseMeasurement(const QString& title, const QString& xLabel, const QString& yLabel,
                        const QString& xUnit, const QString& yUnit);

    // The controls that a saved setup reads and sets as the user does.
    struct SetupControls {
        SliderControl* delay;
        SliderControl* steps;
        SliderControl* startVoltage;
        SliderControl* stopVoltage;
    };

    SetupControls setupControls() const { return {delay, steps, startVoltage, stopVoltage}; }

    // Names the meter's value that the sweep measures, for the window to show.
    void setSourceName(const QString& name);
    // While the reason is not empty, a start is refused with it: the output is someone else's.
    void setStartRefusal(const QString& reason);

signals:
    void startSignal();
    void output(float value);
    // The last step's input is stored: the sweep is over.
    void finished();

public slots:
    void input(float value);
    // A reading and the seconds the meter took it over. Once readings come with their time, a
    // step stores the first one taken entirely after its output changed, and waits for it when
    // the delay is shorter than the meter needs.
    void reading(float value, float seconds);

private slots:
    void startDC();
    void step();

private:
    void buildPlot(const QString& title, const QString& xLabel, const QString& yLabel);
    QLayout* buildPanel();
    void takeStep();
    void changeOutput(float value);

    ExtendedPlot* plot;
    SliderControl* delay = nullptr;
    SliderControl* steps = nullptr;
    SliderControl* startVoltage = nullptr;
    SliderControl* stopVoltage = nullptr;
    QPushButton* startButton = nullptr;
    QLabel* sourceLabel = nullptr;
    QString startRefusal;
    QTimer* stepTimer;

    DcSweep sweep;
    float lastInput = 0.0f;
    // Readings with their time: when the output changed, and the first reading since then.
    QElapsedTimer clock;
    bool timedReadings = false;
    qint64 outputChangedAt = 0;
    bool haveFreshReading = false;
    float freshReading = 0.0f;
    bool waitingForReading = false;
};

#endif // RESPONSEMEASUREMENT_H
