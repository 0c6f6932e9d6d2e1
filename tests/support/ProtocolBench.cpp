/*
 * Joins a protocol to a memory device and passes bytes between them and the test.
 */
#include "ProtocolBench.h"

#include "ProtocolCodes.h"

ProtocolBench::ProtocolBench() {
    protocol.setDevice(&device);
    // Drops what attaching the device sent, so that a test starts with an empty record.
    device.clearWritten();
}

void ProtocolBench::receive(const QByteArray& bytes) {
    device.feed(bytes);
    protocol.processData();
}

QByteArray ProtocolBench::reconnect() {
    device.clearWritten();
    protocol.setDevice(&device);
    // The identification query is the protocol's own last frame.
    const QByteArray settings = device.written().chopped(Frame::CommandSize);
    device.clearWritten();
    return settings;
}
