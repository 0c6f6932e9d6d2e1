/*
 * Puts real transfer frames into a memory device and has the protocol parse them, so a test's
 * capture takes the protocol's own path to the oscilloscope window.
 */
#include "ScopeOnMemoryPort.h"

#include "CapturePayload.h"
#include "ProtocolCodes.h"
#include "ScopeWidget.h"
#include "WireFrames.h"

namespace {

constexpr int SampleBytes = 2;
constexpr int AnalogType = 0;

} // namespace

ScopeOnMemoryPort::ScopeOnMemoryPort() {
    protocol.setDevice(&device);
    scope = std::make_unique<ScopeWidget>(&protocol, FunctionId::Scope, &converter);
}

// Defined here because deleting the ScopeWidget needs its full type, which the header only
// forward-declares.
ScopeOnMemoryPort::~ScopeOnMemoryPort() = default;

void ScopeOnMemoryPort::capture(const QByteArray& payload) {
    device.feed(WireFrames::transferFrame(FunctionId::Scope, payload));
    protocol.processData();
}

QByteArray ScopeOnMemoryPort::analogPayload(const QVector<QVector<int>>& codesPerChannel) {
    return QByteArray(1, 1) +
           CapturePayload::descriptor(codesPerChannel.size(), SampleBytes, AnalogType) +
           CapturePayload::analogFrames(codesPerChannel);
}
