#ifndef GENERATORWIDGET_H
#define GENERATORWIDGET_H

#include <QWidget>

class Protocol;

// The signal generator window (function id 5).
class GeneratorWidget : public QWidget {
    Q_OBJECT
public:
    GeneratorWidget(Protocol* protocol, int functionId);

public slots:
    void configureAll();

private:
    Protocol* protocol;
    int functionId;
};

#endif // GENERATORWIDGET_H
