#ifndef SCOPEWIDGET_H
#define SCOPEWIDGET_H

#include <QMainWindow>

class DataConverter;
class Protocol;

// The oscilloscope window (function id 1).
class ScopeWidget : public QMainWindow {
    Q_OBJECT
public:
    ScopeWidget(Protocol* protocol, int functionId, DataConverter* converter);

public slots:
    void configureAll();
    void commandReceived();

private slots:
    void displayData();

private:
    Protocol* protocol;
    int functionId;
    DataConverter* converter;
};

#endif // SCOPEWIDGET_H
