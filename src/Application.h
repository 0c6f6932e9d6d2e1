#ifndef APPLICATION_H
#define APPLICATION_H

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QSerialPort>
#include <QVector>

class AboutWindow;
class DataConverter;
class GeneratorWidget;
class HelpWindow;
class Protocol;
class PulseCounterWidget;
class PWMInputWidget;
class PWMWidget;
class QAction;
class QButtonGroup;
class QCloseEvent;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QVBoxLayout;
class ScopeWidget;
class SimulatedBoardDevice;
class StatusWidget;
class VoltmeterWidget;

// The main window: picks and opens the board's serial port, feeds its bytes to the protocol,
// shows the board's status and opens the instrument windows that the board offers.
class Application : public QMainWindow {
    Q_OBJECT
public:
    Application();
    ~Application() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void quit();
    void refreshPorts();
    void connectPort();
    void disconnectPort();
    void readPort();
    void checkConnection();
    void enterBootloader();
    void showFunctionWidget(int index);
    void changeTargetName();
    void portErrorOccurred(QSerialPort::SerialPortError error);

private:
    void addFunctionWidget(QWidget* widget, QString name, int functionId);
    void releaseLostPort(QSerialPort* lostPort);
    void connectSimulatedBoard();
    void attachDevice(QIODevice* device);

    QPixmap logo;
    QAction* exitAction;
    PWMWidget* pwmWidget;
    VoltmeterWidget* voltmeterWidget;
    PWMInputWidget* pwmInputWidget;
    GeneratorWidget* generatorWidget;
    PulseCounterWidget* pulseCounterWidget;
    StatusWidget* statusWidget;
    ScopeWidget* scopeWidget;
    QMenu* fileMenu;
    QMenu* aboutMenu;
    QAction* helpAction;
    QAction* targetHelpAction;
    QAction* aboutAction;
    AboutWindow* aboutWindow;
    HelpWindow* helpWindow;
    HelpWindow* targetsHelpWindow;
    QHBoxLayout* centralLayout;
    QVBoxLayout* leftLayout;
    QVBoxLayout* rightLayout;
    QWidget* centralArea;
    QWidget* leftColumn;
    QWidget* rightColumn;
    QListWidget* portList;
    QPushButton* connectButton;
    QPushButton* disconnectButton;
    QPushButton* refreshButton;
    QPushButton* bootloaderButton;
    QPushButton* nextConfigurationButton;
    int nextButtonId;
    QButtonGroup* buttonGroup;
    // Guarded: quit() destroys some of the windows while their buttons stay.
    QVector<QPointer<QWidget>> functionWidgets;
    QVector<int> functionIds;
    QSerialPort* serialPort;
    // The entry after the system's ports: a board simulated in-process, used like a port.
    SimulatedBoardDevice* simulatedBoard;
    Protocol* protocol;
    DataConverter* scopeConverter;
    bool connected;
    QLabel* logoLabel;
};

#endif // APPLICATION_H
