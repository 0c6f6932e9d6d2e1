#ifndef SCOPEONMEMORYPORT_H
#define SCOPEONMEMORYPORT_H

#include "DataConverter.h"
#include "MemoryDevice.h"
#include "Protocol.h"

#include <QByteArray>
#include <QVector>

#include <memory>

class ScopeWidget;

// An oscilloscope window on a protocol whose port is a memory device, with converters for the
// nominal 3.3 V range: captures go in as the board would send them.
struct ScopeOnMemoryPort {
    ScopeOnMemoryPort();
    ~ScopeOnMemoryPort();

    // One transfer to the oscilloscope, carrying the payload.
    void capture(const QByteArray& payload);

    // The payload of one analog buffer whose channels hold the given codes, frame by frame.
    static QByteArray analogPayload(const QVector<QVector<int>>& codesPerChannel);

    MemoryDevice device;
    Protocol protocol{1024};
    DataConverter converter{0, 4096, 0.0f, 3.3f};
    std::unique_ptr<ScopeWidget> scope;
};

#endif // SCOPEONMEMORYPORT_H
