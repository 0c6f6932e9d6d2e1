/*
 * Packs integers into the byte layouts of captures and wraps finished payloads in a
 * BinaryTransfer.
 */
#include "CapturePayload.h"

#include "Protocol.h"

namespace CapturePayload {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (int value : values) {
        result.append(static_cast<char>(value));
    }
    return result;
}

QByteArray analogFrames(const QVector<QVector<int>>& codesPerChannel) {
    QByteArray result;
    // The first channel sets the frame count for all: {{0x0102}, {0x0304}} is one frame, giving
    // the bytes 02 01 04 03.
    const int frames = codesPerChannel.isEmpty() ? 0 : codesPerChannel.first().size();
    for (int frame = 0; frame < frames; ++frame) {
        for (const QVector<int>& codes : codesPerChannel) {
            result.append(static_cast<char>(codes.at(frame) & 0xFF));
            result.append(static_cast<char>((codes.at(frame) >> 8) & 0xFF));
        }
    }
    return result;
}

char descriptor(int channels, int sampleWidth, int type) {
    // The type takes bits 0 and 1, the width starts at bit 2 and the channels at bit 4, so 2, 1, 1
    // gives 0x25; nothing is masked, and a type above 3 would spill into the width.
    return static_cast<char>((channels << 4) | (sampleWidth << 2) | type);
}

std::unique_ptr<BinaryTransfer> transfer(const QByteArray& payload, int channel) {
    auto result = std::make_unique<BinaryTransfer>(channel);
    result->allocate(payload.size());
    result->write(reinterpret_cast<const unsigned char*>(payload.constData()), payload.size());
    return result;
}

} // namespace CapturePayload
