#ifndef STATUSWIDGET_H
#define STATUSWIDGET_H

#include <QWidget>

class DeviceDescription;
class QLabel;
class QVBoxLayout;

// The main window's panel telling whether a board is connected, which one and in which
// configuration.
class StatusWidget : public QWidget {
    Q_OBJECT
public:
    explicit StatusWidget(DeviceDescription* description);

public slots:
    void deviceConnected();
    void deviceDisconnected();
    void deviceDescriptionChanged();
    // The port is open but no board has answered on it.
    void deviceNotAnswering(const QString& portName);
    // "Connect" was pressed with no port chosen; shown until the next connection or
    // disconnection.
    void noPortChosen();

private:
    QVBoxLayout* layout;
    QLabel* targetLabel;
    QLabel* connectionLabel;
    QLabel* configurationLabel;
    QLabel* messageLabel;
    DeviceDescription* deviceDescription;
};

#endif // STATUSWIDGET_H
