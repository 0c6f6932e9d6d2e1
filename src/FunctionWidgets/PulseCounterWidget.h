#ifndef PULSECOUNTERWIDGET_H
#define PULSECOUNTERWIDGET_H

#include <QWidget>

class Protocol;

// The pulse counter window (function id 6).
class PulseCounterWidget : public QWidget {
    Q_OBJECT
public:
    PulseCounterWidget(Protocol* protocol, int functionId);

public slots:
    void configureAll();
    void displayData();

private:
    Protocol* protocol;
    int functionId;
};

#endif // PULSECOUNTERWIDGET_H
