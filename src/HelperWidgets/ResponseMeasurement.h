#ifndef RESPONSEMEASUREMENT_H
#define RESPONSEMEASUREMENT_H

#include <QString>
#include <QVector>
#include <QWidget>

class ExtendedPlot;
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

signals:
    void startSignal();
    void output(float value);

public slots:
    void input(float value);

private slots:
    void startDC();
    void step();

private:
    void buildPlot(const QString& title, const QString& xLabel, const QString& yLabel);
    QLayout* buildPanel();

    ExtendedPlot* plot;
    SliderControl* delay = nullptr;
    SliderControl* steps = nullptr;
    SliderControl* startVoltage = nullptr;
    SliderControl* stopVoltage = nullptr;
    QPushButton* startButton = nullptr;
    QTimer* stepTimer;

    int stepsLeft = 0;
    int stepIndex = 0;
    float outputVoltage = 0.0f;
    float voltageStep = 0.0f;
    QVector<double> outputValues;
    QVector<double> inputValues;
    float lastInput = 0.0f;
};

#endif // RESPONSEMEASUREMENT_H
