#include "Application.h"

#include "AboutWindow.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "DataStream.h"
#include "GeneratorWidget.h"
#include "HelpWindow.h"
#include "PWMInputWidget.h"
#include "PWMWidget.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "PulseCounterWidget.h"
#include "ScopeWidget.h"
#include "SimulatedBoardDevice.h"
#include "StatusWidget.h"
#include "Version.h"
#include "VoltmeterWidget.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QQmlEngine>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr int ReadBufferSize = 1024;
constexpr int MinimumWidth = 300;
constexpr int MinimumHeight = 200;
constexpr qint32 BaudRate = 115200;
constexpr int LowestCode = 0;
constexpr int HighestCode = 4096;
constexpr float LowestVolts = 0.0f;
constexpr float HighestVolts = 3.3f;
const char* const ScriptTypesUri = "";
constexpr int ScriptTypesVersion = 1;

const char* const HelpPage = "qrc:/help/help.html";
const char* const TargetHelpPage = "qrc:/help/help_targets.html";
const char* const LogoImage = ":/img/norlen_logo_tiny_en.png";

const char* const NotConnectedMessage =
    "No device connected. You won't be able to receive any data.";
const char* const OpenFailedMessage = "Unable to connect to COM port:\n";
const char* const SimulatedBoardEntry = "Simulated board";
// Marks the simulated board's entry, so that no system port of the same name is taken for it.
constexpr int SimulatedEntryRole = Qt::UserRole;

void showMessage(const QString& text) {
    QMessageBox box;
    box.setText(text);
    box.exec();
}

// A board that went away leaves the port open but dead: reads fail for as long as it stays open.
bool meansPortLost(QSerialPort::SerialPortError error) {
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
}

} // namespace

Application::Application()
    : nextButtonId(1), buttonGroup(nullptr), serialPort(nullptr), simulatedBoard(nullptr),
      connected(false), logoLabel(nullptr) {
    qmlRegisterAnonymousType<DataSet>(ScriptTypesUri, ScriptTypesVersion);
    qmlRegisterAnonymousType<DataStream>(ScriptTypesUri, ScriptTypesVersion);

    // Owned by the window as children, so that they go with it; only the voltmeter uses the
    // second one.
    scopeConverter = new DataConverter(LowestCode, HighestCode, LowestVolts, HighestVolts);
    scopeConverter->setParent(this);
    auto* voltmeterConverter =
        new DataConverter(LowestCode, HighestCode, LowestVolts, HighestVolts);
    voltmeterConverter->setParent(this);

    fileMenu = menuBar()->addMenu(tr("&File"));
    exitAction = fileMenu->addAction(tr("E&xit"));
    aboutMenu = menuBar()->addMenu(tr("&About"));
    helpAction = aboutMenu->addAction(tr("&Help"));
    targetHelpAction = aboutMenu->addAction(tr("&Target help"));
    aboutAction = aboutMenu->addAction(tr("&About"));
    connect(exitAction, &QAction::triggered, this, &Application::quit);

    aboutWindow = new AboutWindow;
    helpWindow = new HelpWindow(HelpPage);
    targetsHelpWindow = new HelpWindow(TargetHelpPage);

    setMinimumSize(MinimumWidth, MinimumHeight);
    setWindowTitle(QString("Kelvra Viewer v%1.%2").arg(Version::Major).arg(Version::Minor));

    protocol = new Protocol(ReadBufferSize);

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
    refreshButton = new QPushButton("Refresh");
    connectButton = new QPushButton("Connect");
    disconnectButton = new QPushButton("Disconnect");
    bootloaderButton = new QPushButton("Enter bootloader");
    nextConfigurationButton = new QPushButton("Next configuration");
    rightLayout->addWidget(new QLabel("COM port:"));
    rightLayout->addWidget(portList);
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
    connect(disconnectButton, &QPushButton::pressed, this, &Application::disconnectPort);
    connect(nextConfigurationButton, &QPushButton::pressed, protocol,
            &Protocol::nextDeviceConfiguration);
    connect(aboutAction, &QAction::triggered, aboutWindow, &QWidget::show);
    connect(helpAction, &QAction::triggered, helpWindow, &QWidget::show);
    connect(targetHelpAction, &QAction::triggered, targetsHelpWindow, &QWidget::show);
    connect(bootloaderButton, &QPushButton::pressed, this, &Application::enterBootloader);

    scopeWidget = new ScopeWidget(protocol, FunctionId::Scope, scopeConverter);
    pwmWidget = new PWMWidget(protocol, FunctionId::PWM);
    voltmeterWidget = new VoltmeterWidget(protocol, FunctionId::Voltmeter, voltmeterConverter);
    pwmInputWidget = new PWMInputWidget(protocol, FunctionId::PWMInput);
    generatorWidget = new GeneratorWidget(protocol, FunctionId::Generator);
    pulseCounterWidget = new PulseCounterWidget(protocol, FunctionId::PulseCounter);
    voltmeterWidget->setGenerator(generatorWidget);

    addFunctionWidget(scopeWidget, "Oscilloscope", FunctionId::Scope);
    addFunctionWidget(generatorWidget, "Generator", FunctionId::Generator);
    addFunctionWidget(pwmWidget, "PWM output", FunctionId::PWM);
    addFunctionWidget(pwmInputWidget, "PWM input", FunctionId::PWMInput);
    addFunctionWidget(voltmeterWidget, "Volt meter", FunctionId::Voltmeter);
    addFunctionWidget(pulseCounterWidget, "Pulse counter", FunctionId::PulseCounter);

    logo.load(LogoImage);
    statusWidget = new StatusWidget(protocol->getDeviceDescription());
    leftLayout->addWidget(statusWidget);
    logoLabel = new QLabel;
    logoLabel->setPixmap(logo);
    leftLayout->addWidget(logoLabel);
    leftLayout->addStretch(1);

    connected = false;

    connect(protocol, &Protocol::supplyVoltageValue, scopeConverter, &DataConverter::setDestMax);
    connect(buttonGroup, &QButtonGroup::idPressed, this, &Application::showFunctionWidget);
    connect(buttonGroup, &QButtonGroup::idPressed, this, &Application::checkConnection);
    connect(protocol->getDeviceDescription(), &DeviceDescription::valuesChanged, this,
            &Application::changeTargetName);
}

Application::~Application() {
    delete serialPort;
    delete simulatedBoard;
    delete scopeWidget;
    delete pwmWidget;
    delete voltmeterWidget;
    delete pwmInputWidget;
    delete generatorWidget;
    delete pulseCounterWidget;
    delete aboutWindow;
    delete helpWindow;
    delete targetsHelpWindow;
    delete protocol;
}

void Application::closeEvent(QCloseEvent* event) {
    quit();
    event->accept();
}

void Application::addFunctionWidget(QWidget* widget, QString name, int functionId) {
    auto* button = new QPushButton(name);
    leftLayout->addWidget(button);
    widget->setWindowTitle(name);
    buttonGroup->addButton(button, nextButtonId);
    functionWidgets.append(widget);
    functionIds.append(functionId);
    ++nextButtonId;
}

void Application::quit() {
    delete pwmWidget;
    pwmWidget = nullptr;
    delete pwmInputWidget;
    pwmInputWidget = nullptr;
    delete voltmeterWidget;
    voltmeterWidget = nullptr;
    // Released through disconnectPort() so that the protocol never keeps a destroyed device.
    if (serialPort || simulatedBoard)
        disconnectPort();
    QCoreApplication::quit();
}

void Application::refreshPorts() {
    portList->clear();
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        portList->addItem(port.portName());
    auto* simulated = new QListWidgetItem(SimulatedBoardEntry, portList);
    simulated->setData(SimulatedEntryRole, true);
}

void Application::connectPort() {
    const QListWidgetItem* item = portList->currentItem();
    if (!item)
        return;
    const QString portName = item->text();
    if (serialPort || simulatedBoard)
        disconnectPort();

    qDebug().noquote() << "Port open: " + portName;
    if (item->data(SimulatedEntryRole).toBool()) {
        connectSimulatedBoard();
        return;
    }
    serialPort = new QSerialPort(portName);
    if (!serialPort->open(QIODevice::ReadWrite)) {
        qDebug().noquote() << serialPort->errorString();
        showMessage(OpenFailedMessage + serialPort->errorString());
        return;
    }

    serialPort->setBaudRate(BaudRate);
    serialPort->setDataBits(QSerialPort::Data8);
    serialPort->setParity(QSerialPort::NoParity);
    serialPort->setStopBits(QSerialPort::OneStop);
    serialPort->setFlowControl(QSerialPort::NoFlowControl);
    serialPort->setTextModeEnabled(false);

    // The port reads only from the event loop: take in what the board sent before it was
    // opened, so that it is counted and thrown away rather than parsed later.
    serialPort->waitForReadyRead(0);
    std::printf("Dummy data: %lld\n", static_cast<long long>(serialPort->bytesAvailable()));
    std::fflush(stdout);
    serialPort->readAll();
    if (!serialPort->clear()) {
        std::printf("Clear failed\n");
        std::fflush(stdout);
    }

    attachDevice(serialPort);
    connect(serialPort, &QSerialPort::errorOccurred, this, &Application::portErrorOccurred);
}

// Each connection switches on a fresh board, which has sent nothing before it was opened: there
// is nothing to throw away or clear, and its greeting reaches standard output as device text.
void Application::connectSimulatedBoard() {
    simulatedBoard = new SimulatedBoardDevice();
    simulatedBoard->open(QIODevice::ReadWrite);
    std::printf("Dummy data: 0\n");
    std::fflush(stdout);
    attachDevice(simulatedBoard);
}

void Application::attachDevice(QIODevice* device) {
    protocol->setDevice(device);
    statusWidget->deviceConnected();
    connected = true;
    connect(device, &QIODevice::readyRead, this, &Application::readPort);
}

void Application::disconnectPort() {
    delete serialPort;
    serialPort = nullptr;
    delete simulatedBoard;
    simulatedBoard = nullptr;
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
    widget->showNormal();
    widget->activateWindow();
}

void Application::changeTargetName() {
    const DeviceDescription* description = protocol->getDeviceDescription();
    targetsHelpWindow->setAnchor(description->targetName);
    for (int id = 1; id < nextButtonId; ++id) {
        const auto capability = DeviceDescription::Capabilities(functionIds[id - 1]);
        buttonGroup->button(id)->setEnabled(description->hasCapability(capability));
    }
}

void Application::portErrorOccurred(QSerialPort::SerialPortError error) {
    if (!meansPortLost(error))
        return;
    qDebug().noquote() << "Port lost: " + serialPort->errorString();
    // The port keeps failing until it is closed; one report is enough.
    disconnect(serialPort, nullptr, this, nullptr);
    // The port must not be destroyed inside its own signal.
    QMetaObject::invokeMethod(
        this, [this, lostPort = QPointer<QSerialPort>(serialPort)] { releaseLostPort(lostPort); },
        Qt::QueuedConnection);
}

void Application::releaseLostPort(QSerialPort* lostPort) {
    // The user may have connected elsewhere in the meantime; only the lost port is released.
    if (lostPort && lostPort == serialPort)
        disconnectPort();
}
