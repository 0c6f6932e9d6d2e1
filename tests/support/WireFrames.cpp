/*
 * Builds the link's frames as plain byte arrays: transferFrame() puts a header before a payload,
 * and the two answer builders prepare payloads for it.
 */
#include "WireFrames.h"

#include "ProtocolCodes.h"

namespace {

void appendLittleEndian32(QByteArray& bytes, quint32 value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
}

} // namespace

namespace WireFrames {

// With the value 1861 (0x0745) the frame is FE 45 07 00 00, then the code and the function id.
QByteArray commandFrame(unsigned char code, int functionId, quint32 value) {
    QByteArray frame;
    frame.append(char(Frame::ReplyStart));
    appendLittleEndian32(frame, value);
    frame.append(char(code));
    frame.append(char(functionId & 0xFF));
    return frame;
}

QByteArray transferFrame(int channel, const QByteArray& payload) {
    QByteArray frame;
    frame.append(char(Frame::TransferStart));
    frame.append(char(channel & 0xFF));
    // The size field has two bytes, low one first: 12 payload bytes give 0C 00.
    frame.append(char(payload.size() & 0xFF));
    frame.append(char((payload.size() >> 8) & 0xFF));
    return frame + payload;
}

QByteArray textAnswer(const QByteArray& text) {
    return transferFrame(FunctionId::Device, text + '\0');
}

QByteArray numberAnswer(quint32 value) {
    QByteArray payload;
    appendLittleEndian32(payload, value);
    return transferFrame(FunctionId::Device, payload);
}

} // namespace WireFrames
