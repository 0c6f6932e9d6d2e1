/*
 * Each opening ignores the requested name and builds a new MemoryDevice.
 */
#include "FuzzPortSource.h"

#include "MemoryDevice.h"

const char* const FuzzPortSource::PortName = "Fuzz input";

QStringList FuzzPortSource::portNames() const {
    return {QString::fromLatin1(PortName)};
}

PortOpening FuzzPortSource::open(const QString&) {
    PortOpening opening;
    auto device = std::make_unique<MemoryDevice>();
    // Taken before the move, which leaves the local pointer null.
    opened = device.get();
    opening.device = std::move(device);
    return opening;
}

MemoryDevice* FuzzPortSource::device() const {
    return opened;
}
