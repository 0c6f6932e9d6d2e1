#ifndef PWMINPUTWIDGET_H
#define PWMINPUTWIDGET_H

#include <QWidget>

class Protocol;

// The PWM input window (function id 4): frequency and duty cycle of an input signal.
class PWMInputWidget : public QWidget {
    Q_OBJECT
public:
    PWMInputWidget(Protocol* protocol, int functionId);

public slots:
    void configureAll();
    void displayData();

private:
    Protocol* protocol;
    int functionId;
};

#endif // PWMINPUTWIDGET_H
