#ifndef PWMWIDGET_H
#define PWMWIDGET_H

#include <QWidget>

class FrequencyControl;
class Protocol;
class RunControls;
class SliderControl;

// The PWM output window (function id 2): frequency and duty cycle. The board answers a frequency
// with its timer clock and divisor, from which the window shows the frequency really made.
class PWMWidget : public QWidget {
    Q_OBJECT
public:
    // The controls that a saved setup reads and sets as the user does.
    struct SetupControls {
        FrequencyControl* frequency;
        SliderControl* dutyCycle;
    };

    PWMWidget(Protocol* protocol, int functionId);

    SetupControls setupControls() const { return {frequencyControl, dutyCycleSlider}; }

public slots:
    void commandReceived();

private slots:
    void configureAll();
    void configureFrequency(float value);
    void configureDutyCycle(float value);
    void startPWM();
    void stopPWM();

private:
    Protocol* protocol;
    int functionId;
    quint32 baseClock = 0;

    FrequencyControl* frequencyControl = nullptr;
    SliderControl* dutyCycleSlider = nullptr;
    RunControls* runControls = nullptr;
};

#endif // PWMWIDGET_H
