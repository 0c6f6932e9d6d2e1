#ifndef PULSECOUNTERWIDGET_H
#define PULSECOUNTERWIDGET_H

#include <QWidget>

class Protocol;
class QLabel;
class RunControls;

// The pulse counter window (function id 6): the frequency the board counts on its input.
class PulseCounterWidget : public QWidget {
    Q_OBJECT
public:
    PulseCounterWidget(Protocol* protocol, int functionId);

public slots:
    void configureAll();
    // Start and stop the pulse counter; the names are those of the timer instruments' slots.
    void startPWM();
    void stopPWM();
    void displayData();

signals:
    void yieldFrequency(float value);

private:
    Protocol* protocol;
    int functionId;

    QLabel* frequencyLabel = nullptr;
    RunControls* runControls = nullptr;
};

#endif // PULSECOUNTERWIDGET_H
