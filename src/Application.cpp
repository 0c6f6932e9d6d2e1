#include "Application.h"

#include "AboutWindow.h"
#include "ButtonShortcut.h"
#include "DataSet.h"
#include "DataStream.h"
#include "FileChooser.h"
#include "FrequencyResponseWidget.h"
#include "HelpWindow.h"
#include "InstrumentSet.h"
#include "InstrumentSetup.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "SerialPortSource.h"
#include "SetupFile.h"
#ifdef KELVRA_SIMULATED_BOARD
#include "LinkSpeed.h"
#include "SimulatedBoardSource.h"
#endif
#include "StatusWidget.h"
#include "Version.h"
#include "ViewerIcon.h"
#include "WindowGeometry.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QQmlEngine>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr int ReadBufferSize = 1024;
constexpr int MinimumWidth = 300;
constexpr int MinimumHeight = 200;
const char* const ScriptTypesUri = "";
constexpr int ScriptTypesVersion = 1;

const char* const HelpPage = "qrc:/help/help.html";
const char* const TargetHelpPage = "qrc:/help/help_targets.html";
const char* const LogoImage = ":/img/norlen_logo_tiny_en.png";

const char* const NotConnectedMessage =
    "No device connected. You won't be able to receive any data.";
// The port's name is in the message: a reason such as "No such file or directory" does not say
// which port it was.
const char* const OpenFailedMessage = "Unable to connect to COM port: %1\n%2";
// A board answers its first query within milliseconds; after this long the port is taken to
// have none.
constexpr int AnswerTimeoutMs = 2000;
// The index of the source that listed an entry: entries of different sources may share a name.
constexpr int SourceRole = Qt::UserRole;
const char* const SetupFilter = QT_TRANSLATE_NOOP("Application", "Setups (*.json);;All files (*)");
const char* const SetupSuffix = ".json";

// A window asked for again comes to the front, also when it is open behind others.
void bringForward(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

// Port names and the system's reasons are shown as they are, never as markup.
void showMessage(const QString& text) {
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.exec();
}

} // namespace

#ifdef KELVRA_SIMULATED_BOARD
Application::Application() : Application(LinkSpeed::Full) {}

Application::Application(LinkSpeed simulatedLinkSpeed)
#else
Application::Application()
#endif
    : nextButtonId(1), buttonGroup(nullptr), connected(false), logoLabel(nullptr),
      answerTimer(new QTimer(this)), windowGeometry(std::make_unique<WindowGeometry>()) {
    // Every window of the viewer, and each message box, shows it in its title bar.
    QGuiApplication::setWindowIcon(ViewerIcon::icon());
    qmlRegisterAnonymousType<DataSet>(ScriptTypesUri, ScriptTypesVersion);
    qmlRegisterAnonymousType<DataStream>(ScriptTypesUri, ScriptTypesVersion);

    fileMenu = menuBar()->addMenu(tr("&File"));
    openSetupAction = fileMenu->addAction(tr("&Open setup…"));
    openSetupAction->setObjectName("openSetupAction");
    saveSetupAction = fileMenu->addAction(tr("&Save setup…"));
    saveSetupAction->setObjectName("saveSetupAction");
    fileMenu->addSeparator();
    exitAction = fileMenu->addAction(tr("E&xit"));
    aboutMenu = menuBar()->addMenu(tr("&About"));
    helpAction = aboutMenu->addAction(tr("&Help"));
    targetHelpAction = aboutMenu->addAction(tr("&Target help"));
    aboutAction = aboutMenu->addAction(tr("&About"));
    // F1 asks for the help in whichever of the viewer's windows the user is.
    helpAction->setShortcut(QKeySequence::HelpContents);
    helpAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(exitAction, &QAction::triggered, this, &Application::quit);
    connect(openSetupAction, &QAction::triggered, this, &Application::openSetup);
    connect(saveSetupAction, &QAction::triggered, this, &Application::saveSetup);

    aboutWindow = std::make_unique<AboutWindow>();
    helpWindow = std::make_unique<HelpWindow>(HelpPage);
    targetsHelpWindow = std::make_unique<HelpWindow>(TargetHelpPage);

    setMinimumSize(MinimumWidth, MinimumHeight);
    setWindowTitle(QString("Kelvra Viewer v%1.%2").arg(Version::Major).arg(Version::Minor));

    protocol = std::make_unique<Protocol>(ReadBufferSize);
    takePortSource(std::make_unique<SerialPortSource>());
    typedPortSource = portSources.back().get();
#ifdef KELVRA_SIMULATED_BOARD
    takePortSource(std::make_unique<SimulatedBoardSource>(simulatedLinkSpeed));
#endif

    centralArea = new QWidget;
    centralLayout = new QHBoxLayout(centralArea);
    leftColumn = new QWidget;
    leftLayout = new QVBoxLayout(leftColumn);
    rightColumn = new QWidget;
    rightLayout = new QVBoxLayout(rightColumn);
    centralLayout->addWidget(leftColumn, 1);
    centralLayout->addWidget(rightColumn, 1);
    setCentralWidget(centralArea);

    portList = new QListWidget;
    portPathField = new QLineEdit;
    portPathField->setObjectName("portPathField");
    portPathField->setPlaceholderText(tr("Other port, e.g. /dev/rfcomm0"));
    refreshButton = new QPushButton("Refresh");
    connectButton = new QPushButton("Connect");
    disconnectButton = new QPushButton("Disconnect");
    bootloaderButton = new QPushButton("Enter bootloader");
    nextConfigurationButton = new QPushButton("Next configuration");
    rightLayout->addWidget(new QLabel("COM port:"));
    rightLayout->addWidget(portList);
    rightLayout->addWidget(portPathField);
    rightLayout->addWidget(refreshButton);
    rightLayout->addWidget(connectButton);
    rightLayout->addWidget(disconnectButton);
    rightLayout->addWidget(bootloaderButton);
    rightLayout->addWidget(nextConfigurationButton);

    refreshPorts();

    buttonGroup = new QButtonGroup(this);
    nextButtonId = 1;

    connect(refreshButton, &QPushButton::pressed, this, &Application::refreshPorts);
    connect(connectButton, &QPushButton::pressed, this, &Application::connectPort);
    connect(portPathField, &QLineEdit::returnPressed, this, &Application::connectPort);
    // One choice at a time: a typed port or a listed one.
    connect(portPathField, &QLineEdit::textEdited, portList, &QListWidget::clearSelection);
    connect(portList, &QListWidget::itemSelectionChanged, this, [this] {
        if (!portList->selectedItems().isEmpty())
            portPathField->clear();
    });
    connect(disconnectButton, &QPushButton::pressed, this, &Application::disconnectPort);
    new ButtonShortcut(ButtonShortcut::Connect, connectButton, this);
    new ButtonShortcut(ButtonShortcut::Disconnect, disconnectButton, this);
    connect(nextConfigurationButton, &QPushButton::pressed, protocol.get(),
            &Protocol::nextDeviceConfiguration);
    connect(aboutAction, &QAction::triggered, aboutWindow.get(), &QWidget::show);
    connect(helpAction, &QAction::triggered, this, [this] { bringForward(helpWindow.get()); });
    connect(targetHelpAction, &QAction::triggered, targetsHelpWindow.get(), &QWidget::show);
    connect(bootloaderButton, &QPushButton::pressed, this, &Application::enterBootloader);

    // The converters are the window's children, so that they go with it.
    instruments = std::make_unique<InstrumentSet>(protocol.get(), this);
    scopeConverter = instruments->scopeConverter();
    setups = std::make_unique<InstrumentSetup>(*instruments);
    for (const InstrumentSet::Entry& instrument : instruments->entries())
        addFunctionWidget(instrument.window, instrument.caption, instrument.functionId);
    addFunctionWidget(instruments->frequencyResponse(), tr("Frequency response"),
                      FrequencyResponseWidget::neededFunctions());

    logo.load(LogoImage);
    statusWidget = new StatusWidget(protocol->getDeviceDescription());
    leftLayout->addWidget(statusWidget);
    logoLabel = new QLabel;
    logoLabel->setPixmap(logo);
    leftLayout->addWidget(logoLabel);
    leftLayout->addStretch(1);

    connected = false;

    connect(buttonGroup, &QButtonGroup::idPressed, this, &Application::showFunctionWidget);
    connect(buttonGroup, &QButtonGroup::idPressed, this, &Application::checkConnection);
    connect(protocol->getDeviceDescription(), &DeviceDescription::valuesChanged, this,
            &Application::changeTargetName);

    answerTimer->setObjectName("answerTimer");
    answerTimer->setSingleShot(true);
    answerTimer->setInterval(AnswerTimeoutMs);
    connect(answerTimer, &QTimer::timeout, this, &Application::boardSilent);
    connect(protocol.get(), &Protocol::deviceAnswered, this, &Application::boardAnswered);

    windowGeometry->manage(this);
}

Application::~Application() {
    // Stored while every window still stands.
    windowGeometry->storeAll();
}

void Application::addPortSource(std::unique_ptr<PortSource> source) {
    takePortSource(std::move(source));
    refreshPorts();
}

void Application::takePortSource(std::unique_ptr<PortSource> source) {
    connect(source.get(), &PortSource::deviceLost, this, &Application::deviceLost);
    portSources.push_back(std::move(source));
}

// Closing the main window ends the program even while instrument or help windows are open;
// otherwise the event loop would run on until the last of them closed.
void Application::closeEvent(QCloseEvent* event) {
    quit();
    event->accept();
}

void Application::addFunctionWidget(QWidget* widget, QString name, int functionId) {
    addFunctionWidget(widget, name, QVector<int>{functionId});
}

void Application::addFunctionWidget(QWidget* widget, QString name,
                                    const QVector<int>& neededFunctions) {
    auto* button = new QPushButton(name);
    leftLayout->addWidget(button);
    widget->setWindowTitle(name);
    windowGeometry->manage(widget);
    buttonGroup->addButton(button, nextButtonId);
    functionWidgets.append(widget);
    functionIds.append(neededFunctions);
    ++nextButtonId;
}

void Application::quit() {
    windowGeometry->storeAll();
    for (int functionId : {FunctionId::PWM, FunctionId::PWMInput, FunctionId::Voltmeter})
        instruments->destroyWindow(functionId);
    // Released through disconnectPort() so that the protocol never keeps a destroyed device.
    if (device)
        disconnectPort();
    QCoreApplication::quit();
}

// The entry chosen before stays chosen if it is still listed.
void Application::refreshPorts() {
    const QList<QListWidgetItem*> selected = portList->selectedItems();
    const QString chosenName = selected.isEmpty() ? QString() : selected.first()->text();
    const int chosenSource = selected.isEmpty() ? -1 : selected.first()->data(SourceRole).toInt();
    portList->clear();
    for (size_t index = 0; index < portSources.size(); ++index) {
        for (const QString& name : portSources[index]->portNames()) {
            auto* entry = new QListWidgetItem(name, portList);
            entry->setData(SourceRole, static_cast<int>(index));
        }
    }
    if (chosenSource >= 0)
        reselect(chosenName, chosenSource);
}

void Application::reselect(const QString& name, int sourceIndex) {
    for (int row = 0; row < portList->count(); ++row) {
        QListWidgetItem* entry = portList->item(row);
        if (entry->text() == name && entry->data(SourceRole).toInt() == sourceIndex) {
            portList->setCurrentItem(entry);
            return;
        }
    }
}

// Only a choice the user can see counts: keyboard focus alone makes an entry current without
// selecting it. A selected entry comes before a typed path.
bool Application::chosenPort(PortSource** source, QString* name) const {
    const QList<QListWidgetItem*> selected = portList->selectedItems();
    if (selected.isEmpty()) {
        *name = portPathField->text().trimmed();
        *source = typedPortSource;
        return !name->isEmpty();
    }
    const QListWidgetItem* item = selected.first();
    bool listed = false;
    const unsigned int sourceIndex = item->data(SourceRole).toUInt(&listed);
    if (!listed || sourceIndex >= portSources.size())
        return false;
    *source = portSources[sourceIndex].get();
    *name = item->text();
    return true;
}

void Application::connectPort() {
    PortSource* source = nullptr;
    QString portName;
    if (!chosenPort(&source, &portName)) {
        statusWidget->noPortChosen();
        return;
    }
    openPort(source, portName);
}

void Application::openPort(PortSource* source, const QString& portName) {
    if (device)
        disconnectPort();

    qDebug().noquote() << "Port open: " + portName;
    PortOpening opening = source->open(portName);
    if (!opening.device) {
        qDebug().noquote() << opening.errorString;
        QString message = QString(OpenFailedMessage).arg(portName, opening.errorString);
        if (!opening.hint.isEmpty())
            message += "\n" + opening.hint;
        showMessage(message);
        return;
    }
    std::printf("Dummy data: %lld\n", static_cast<long long>(opening.discardedBytes));
    std::fflush(stdout);
    if (!opening.cleared) {
        std::printf("Clear failed\n");
        std::fflush(stdout);
    }

    device = std::move(opening.device);
    forgetPreviousBoard();
    protocol->setDevice(device.get());
    statusWidget->deviceConnected();
    connected = true;
    connectedPortName = portName;
    answerTimer->start();
    connect(device.get(), &QIODevice::readyRead, this, &Application::readPort);
    applyPendingSetup();
}

void Application::openSetup() {
    const QString fileName = FileChooser::openFileName(this, tr("Open setup"), tr(SetupFilter));
    if (!fileName.isEmpty())
        openSetupFile(fileName);
}

void Application::openSetupFile(const QString& fileName) {
    // A sweep holds the oscilloscope and the generator and gives them back as they were when it
    // ends, which would undo what the setup set there.
    if (instruments->frequencyResponse()->sweep()->isRunning()) {
        showMessage(tr("The setup \"%1\" was not opened: a frequency response sweep is running. "
                       "Stop it, then open the setup.")
                        .arg(QFileInfo(fileName).fileName()));
        return;
    }
    const SetupFile::Reading reading = SetupFile::read(fileName);
    if (!reading.ok) {
        showMessage(reading.error);
        return;
    }
    pendingSetup = {true, reading.setup, QFileInfo(fileName).fileName(), reading.notes};
    if (connected) {
        applyPendingSetup();
        return;
    }
    // Nothing is sent to a board that is not there: the windows change when one is.
    showSetupMessage(tr("Setup \"%1\" opened: it is applied when a board is connected."));
}

// What was left out of the setup or held to a control's range is said with it.
void Application::showSetupMessage(const QString& message) {
    QStringList parts{message.arg(pendingSetup.name)};
    parts += pendingSetup.notes;
    statusBar()->showMessage(parts.join(QLatin1Char(' ')));
}

// Every setting goes through its window's control, so the board gets what the user's hand
// would have sent it.
void Application::applyPendingSetup() {
    if (!pendingSetup.waiting)
        return;
    pendingSetup.waiting = false;
    setups->apply(pendingSetup.setup);
    showSetupMessage(tr("Setup \"%1\" applied."));
}

void Application::saveSetup() {
    QString fileName = FileChooser::saveFileName(this, tr("Save setup"), tr(SetupFilter));
    if (fileName.isEmpty())
        return;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QLatin1String(SetupSuffix);
    QString error;
    if (!SetupFile::save(setups->read(), fileName, &error)) {
        showMessage(error);
        return;
    }
    statusBar()->showMessage(tr("Setup saved to \"%1\".").arg(QFileInfo(fileName).fileName()));
}

// Whatever board answers next may be another one: nothing of the last one may be shown for it.
void Application::forgetPreviousBoard() {
    protocol->getDeviceDescription()->clear();
    instruments->forgetSupplyVoltage();
}

// An answer handled when no port is open is ignored, as it would show the status as connected. A
// late answer also takes back what boardSilent() displayed.
void Application::boardAnswered() {
    if (!connected)
        return;
    answerTimer->stop();
    statusWidget->deviceConnected();
}

// Changes only the status: the port stays open and is still read, so a slow board can answer after
// the timeout.
void Application::boardSilent() {
    statusWidget->deviceNotAnswering(connectedPortName);
}

void Application::disconnectPort() {
    // Stopped so that a pending timeout cannot report a closed port as silent. The description and
    // the scope's range are reset by the next successful connectPort(), not here.
    answerTimer->stop();
    device.reset();
    protocol->setDevice(nullptr);
    statusWidget->deviceDisconnected();
    connected = false;
}

void Application::readPort() {
    protocol->processData();
}

void Application::checkConnection() {
    if (!connected)
        showMessage(NotConnectedMessage);
}

void Application::enterBootloader() {
    protocol->command(Command::Device::EnterBootloader, FunctionId::Device, 0);
}

void Application::showFunctionWidget(int index) {
    if (index < 1 || index > functionWidgets.size())
        return;
    QWidget* widget = functionWidgets[index - 1];
    if (!widget)
        return;
    widget->show();
    // show() alone would leave a minimised window minimised. showNormal() restores it, and also
    // takes a maximised window back to its normal size.
    widget->showNormal();
    widget->activateWindow();
}

void Application::changeTargetName() {
    const DeviceDescription* description = protocol->getDeviceDescription();
    targetsHelpWindow->setAnchor(description->targetName);
    for (int id = 1; id < nextButtonId; ++id) {
        bool offered = true;
        for (int functionId : qAsConst(functionIds[id - 1]))
            offered =
                offered && description->hasCapability(DeviceDescription::Capabilities(functionId));
        buttonGroup->button(id)->setEnabled(offered);
    }
}

void Application::deviceLost(QIODevice* lostDevice) {
    // A signal from a device that has since been replaced or released must not end the present
    // connection.
    if (lostDevice != device.get())
        return;
    qDebug().noquote() << "Port lost: " + lostDevice->errorString();
    // A dead port may go on signalling; nothing more from it is read.
    disconnect(lostDevice, nullptr, this, nullptr);
    // The device must not be destroyed inside its own signal.
    QMetaObject::invokeMethod(
        this, [this, lost = QPointer<QIODevice>(lostDevice)] { releaseLostDevice(lost); },
        Qt::QueuedConnection);
}

// Runs from the event loop after deviceLost() has returned. If the device was destroyed in
// between, for example because the user pressed "Disconnect", the QPointer has become null. The
// null test is needed then: with no device open, device.get() is null too and the comparison alone
// would succeed.
void Application::releaseLostDevice(QIODevice* lostDevice) {
    // The user may have connected elsewhere in the meantime; only the lost device is released.
    if (lostDevice && lostDevice == device.get())
        disconnectPort();
}
