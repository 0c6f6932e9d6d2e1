#ifndef PWMWIDGET_H
#define PWMWIDGET_H

#include <QWidget>

class Protocol;

// The PWM output window (function id 2).
class PWMWidget : public QWidget {
    Q_OBJECT
public:
    PWMWidget(Protocol* protocol, int functionId);

public slots:
    void commandReceived();

private slots:
    void configureAll();

private:
    Protocol* protocol;
    int functionId;
};

#endif // PWMWIDGET_H
