#ifndef SERIALPORTSOURCE_H
#define SERIALPORTSOURCE_H

#include "PortSource.h"

#include <functional>

class BatchedSerialPort;

// Serial ports, opened at the board's line settings with whatever the board sent before the
// port was opened thrown away, their bytes announced in batches.
class SerialPortSource : public PortSource {
    Q_OBJECT
public:
    // The ports that the system reports, in the system's order.
    SerialPortSource();
    // The ports that listNames gives, such as paths that the system's list never shows.
    explicit SerialPortSource(std::function<QStringList()> listNames);

    QStringList portNames() const override;
    PortOpening open(const QString& name) override;

    // The line that tells a user without access to the device at path how to get it.
    static QString accessHint(const QString& devicePath);

private:
    void watchForLoss(BatchedSerialPort* device);

    std::function<QStringList()> names;
};

#endif // SERIALPORTSOURCE_H
