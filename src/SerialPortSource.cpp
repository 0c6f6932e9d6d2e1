#include "SerialPortSource.h"

#include "BatchedSerialPort.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr qint32 BaudRate = 115200;
const char* const DeviceFolder = "/dev/";
const char* const GroupAccessHint = "To get access on Linux, add your user to the group \"%1\" "
                                    "that owns %2 (sudo usermod -aG %1 $USER) and log in again.";
const char* const UnknownGroupAccessHint = "To get access on Linux, add your user to the group "
                                           "that owns %1 and log in again.";

// A port is named as the system lists it (ttyACM0) or by its path.
QString devicePathOf(const QString& portName) {
    return portName.startsWith('/') ? portName : DeviceFolder + portName;
}

// The port's own permissions refuse this user, as opposed to a port that another program holds
// locked, which the serial port library reports as a permission error too.
bool deviceRefusesUser(const QString& devicePath) {
#ifdef Q_OS_LINUX
    const QByteArray path = QFile::encodeName(devicePath);
    return faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES;
#else
    Q_UNUSED(devicePath)
    return false;
#endif
}

QStringList systemPortNames() {
    QStringList names;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        names.append(port.portName());
    return names;
}

// A board that went away leaves the port open but dead: reads fail for as long as it stays open.
bool meansPortLost(QSerialPort::SerialPortError error) {
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
}

} // namespace

SerialPortSource::SerialPortSource() : SerialPortSource(systemPortNames) {}

SerialPortSource::SerialPortSource(std::function<QStringList()> listNames)
    : names(std::move(listNames)) {}

QStringList SerialPortSource::portNames() const {
    return names();
}

PortOpening SerialPortSource::open(const QString& name) {
    PortOpening opening;
    auto port = std::make_unique<QSerialPort>(name);
    if (!port->open(QIODevice::ReadWrite)) {
        opening.errorString = port->errorString();
        const QString devicePath = devicePathOf(name);
        if (port->error() == QSerialPort::PermissionError && deviceRefusesUser(devicePath))
            opening.hint = accessHint(devicePath);
        return opening;
    }
    port->setBaudRate(BaudRate);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    port->setTextModeEnabled(false);

    // The port reads only from the event loop: take in what the board sent before it was
    // opened, so that it is counted and thrown away rather than parsed later.
    port->waitForReadyRead(0);
    opening.discardedBytes = port->bytesAvailable();
    port->readAll();
    opening.cleared = port->clear();

    auto batched = std::make_unique<BatchedSerialPort>(std::move(port));
    watchForLoss(batched.get());
    opening.device = std::move(batched);
    return opening;
}

QString SerialPortSource::accessHint(const QString& devicePath) {
    const QString group = QFileInfo(devicePath).group();
    if (group.isEmpty())
        return QString(UnknownGroupAccessHint).arg(devicePath);
    return QString(GroupAccessHint).arg(group, devicePath);
}

void SerialPortSource::watchForLoss(BatchedSerialPort* device) {
    QSerialPort* port = device->serialPort();
    connect(port, &QSerialPort::errorOccurred, this,
            [this, port, device](QSerialPort::SerialPortError error) {
                if (!meansPortLost(error))
                    return;
                // The port keeps failing until it is closed; one report is enough.
                disconnect(port, &QSerialPort::errorOccurred, this, nullptr);
                emit deviceLost(device);
            });
}
