#ifndef APPLICATION_H
#define APPLICATION_H

#include "Setup.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QVector>

#include <memory>
#include <vector>

enum class LinkSpeed;
class AboutWindow;
class DataConverter;
class HelpWindow;
class InstrumentSet;
class InstrumentSetup;
class PortSource;
class Protocol;
class QAction;
class QButtonGroup;
class QCloseEvent;
class QHBoxLayout;
class QIODevice;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class QVBoxLayout;
class StatusWidget;
class WindowGeometry;

// The main window: picks and opens the board's serial port, feeds its bytes to the protocol,
// shows the board's status and opens the instrument windows that the board offers.
class Application : public QMainWindow {
    Q_OBJECT
public:
    // Lists the system's serial ports and then, when built with it, the simulated board, whose
    // link runs at full speed.
    Application();
#ifdef KELVRA_SIMULATED_BOARD
    // The same with the simulated board's link at the given speed.
    explicit Application(LinkSpeed simulatedLinkSpeed);
#endif
    ~Application() override;

    // Lists the source's ports after those of the sources added before it.
    void addPortSource(std::unique_ptr<PortSource> source);
    // Applies the setup in the file once a board is connected, at once if one is; a file that
    // is no setup, or a damaged one, is refused with a message and changes nothing.
    void openSetupFile(const QString& fileName);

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
    void deviceLost(QIODevice* lostDevice);
    void boardAnswered();
    void boardSilent();
    void openSetup();
    void saveSetup();

private:
    void addFunctionWidget(QWidget* widget, QString name, int functionId);
    // A window that needs several of the board's functions; its button is enabled when the
    // board offers all of them.
    void addFunctionWidget(QWidget* widget, QString name, const QVector<int>& neededFunctions);
    void takePortSource(std::unique_ptr<PortSource> source);
    void releaseLostDevice(QIODevice* lostDevice);
    bool chosenPort(PortSource** source, QString* name) const;
    void openPort(PortSource* source, const QString& portName);
    void reselect(const QString& name, int sourceIndex);
    void forgetPreviousBoard();
    void applyPendingSetup();
    void showSetupMessage(const QString& message);

    QPixmap logo;
    QAction* exitAction;
    QAction* openSetupAction;
    QAction* saveSetupAction;
    // Declared before the windows that use it, so that it goes after them.
    std::unique_ptr<Protocol> protocol;
    // The six instrument windows.
    std::unique_ptr<InstrumentSet> instruments;
    StatusWidget* statusWidget;
    QMenu* fileMenu;
    QMenu* aboutMenu;
    QAction* helpAction;
    QAction* targetHelpAction;
    QAction* aboutAction;
    std::unique_ptr<AboutWindow> aboutWindow;
    std::unique_ptr<HelpWindow> helpWindow;
    std::unique_ptr<HelpWindow> targetsHelpWindow;
    QHBoxLayout* centralLayout;
    QVBoxLayout* leftLayout;
    QVBoxLayout* rightLayout;
    QWidget* centralArea;
    QWidget* leftColumn;
    QWidget* rightColumn;
    QListWidget* portList;
    // A port the system does not list, typed as its path.
    QLineEdit* portPathField;
    // Opens the typed ports: the system's serial ports.
    PortSource* typedPortSource;
    QPushButton* connectButton;
    QPushButton* disconnectButton;
    QPushButton* refreshButton;
    QPushButton* bootloaderButton;
    QPushButton* nextConfigurationButton;
    int nextButtonId;
    QButtonGroup* buttonGroup;
    // Guarded: quit() destroys some of the windows while their buttons stay.
    QVector<QPointer<QWidget>> functionWidgets;
    // The functions each button's window needs.
    QVector<QVector<int>> functionIds;
    std::vector<std::unique_ptr<PortSource>> portSources;
    // The open connection to the board, whichever source opened it.
    std::unique_ptr<QIODevice> device;
    DataConverter* scopeConverter;
    bool connected;
    QLabel* logoLabel;
    // Runs from a connection until the board answers its first identification query.
    QTimer* answerTimer;
    QString connectedPortName;
    // Reads and applies setups through the instruments' controls.
    std::unique_ptr<InstrumentSetup> setups;
    // A setup opened while no board was connected, applied on the next connection.
    struct PendingSetup {
        bool waiting = false;
        Setup setup;
        QString name;
        QStringList notes;
    } pendingSetup;
    // The main window's and the instrument windows' sizes and places, kept from run to run.
    // Declared last, so that the windows go without being watched.
    std::unique_ptr<WindowGeometry> windowGeometry;
};

#endif // APPLICATION_H
