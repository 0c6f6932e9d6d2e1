#ifndef PORTSOURCE_H
#define PORTSOURCE_H

#include <QIODevice>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// What opening one entry of a port source gave.
struct PortOpening {
    // Open for reading and writing and ready for the protocol; null when the port did not open,
    // and errorString then says why.
    std::unique_ptr<QIODevice> device;
    QString errorString;
    // What the user can do to open the port, shown under the error; empty when nothing helps.
    QString hint;
    // Bytes the board sent before the port was opened; they were thrown away unparsed.
    qint64 discardedBytes = 0;
    // False when the port's buffers could not be cleared; the port is usable all the same.
    bool cleared = true;
};

// One kind of port that the main window lists and opens: the system's serial ports, the
// simulated board, or ports that a test provides.
class PortSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The entries offered now, in the source's own order.
    virtual QStringList portNames() const = 0;
    virtual PortOpening open(const QString& name) = 0;

signals:
    // A device opened by this source stopped working for good: its board went away.
    void deviceLost(QIODevice* device);
};

#endif // PORTSOURCE_H
