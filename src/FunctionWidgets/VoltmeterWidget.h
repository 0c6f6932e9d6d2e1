#ifndef VOLTMETERWIDGET_H
#define VOLTMETERWIDGET_H

#include <QWidget>

class DataConverter;
class GeneratorWidget;
class Protocol;

// The voltmeter window (function id 3).
class VoltmeterWidget : public QWidget {
    Q_OBJECT
public:
    VoltmeterWidget(Protocol* protocol, int functionId, DataConverter* converter);

    // The generator whose fixed output voltage the DC analysis steps.
    void setGenerator(GeneratorWidget* generator);

public slots:
    void displayData();

private:
    Protocol* protocol;
    int functionId;
    DataConverter* converter;
    GeneratorWidget* generator = nullptr;
};

#endif // VOLTMETERWIDGET_H
