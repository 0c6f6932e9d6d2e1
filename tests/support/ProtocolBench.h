#ifndef PROTOCOLBENCH_H
#define PROTOCOLBENCH_H

#include "MemoryDevice.h"
#include "Protocol.h"

#include <QByteArray>

// A protocol whose port is a memory device, for an instrument window built on it: the test plays
// the board's bytes in and compares what the window wrote with the frames it expects.
struct ProtocolBench {
    ProtocolBench();

    // Parses the bytes as if the board had just sent them.
    void receive(const QByteArray& bytes);
    // Attaches the device again, as the main window does on every connection; what this sends
    // before the board's identification query is returned, and the record is cleared.
    QByteArray reconnect();
    QByteArray written() const { return device.written(); }
    void clearWritten() { device.clearWritten(); }

    MemoryDevice device;
    Protocol protocol{1024};
};

#endif // PROTOCOLBENCH_H
