#include "SerialPortSource.h"

#include <QSerialPort>
#include <QSerialPortInfo>

namespace {

constexpr qint32 BaudRate = 115200;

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

    watchForLoss(port.get());
    opening.device = std::move(port);
    return opening;
}

void SerialPortSource::watchForLoss(QSerialPort* port) {
    connect(port, &QSerialPort::errorOccurred, this,
            [this, port](QSerialPort::SerialPortError error) {
                if (!meansPortLost(error))
                    return;
                // The port keeps failing until it is closed; one report is enough.
                disconnect(port, &QSerialPort::errorOccurred, this, nullptr);
                emit deviceLost(port);
            });
}
