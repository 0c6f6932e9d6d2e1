#ifndef PWMINPUTWIDGET_H
#define PWMINPUTWIDGET_H

#include <QWidget>

class PWMInputReading;
class Protocol;
class QLabel;
class RunControls;

// The PWM input window (function id 4): the frequency, with its resolution, and the duty cycle
// of the signal on the board's input, measured in ticks of the board's clock.
class PWMInputWidget : public QWidget {
    Q_OBJECT
public:
    PWMInputWidget(Protocol* protocol, int functionId);

public slots:
    void configureAll();
    // Start and stop the PWM input's measurement, not a PWM output.
    void startPWM();
    void stopPWM();
    void displayData();

signals:
    void yieldFrequency(float value);

private:
    void showReading(const PWMInputReading& reading);
    void showNoSignal();

    Protocol* protocol;
    int functionId;

    QLabel* frequencyLabel = nullptr;
    QLabel* dutyLabel = nullptr;
    RunControls* runControls = nullptr;
};

#endif // PWMINPUTWIDGET_H
