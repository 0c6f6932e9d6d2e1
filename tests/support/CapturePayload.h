#ifndef CAPTUREPAYLOAD_H
#define CAPTUREPAYLOAD_H

#include <QByteArray>
#include <QVector>

#include <initializer_list>
#include <memory>

class BinaryTransfer;

// Builders of oscilloscope capture payloads and of the transfers that carry them.
namespace CapturePayload {

QByteArray bytes(std::initializer_list<int> values);
// Frames of one analog buffer: the 16-bit little-endian codes of every channel, channel 0 first
// in every frame. All channels must hold the same number of codes.
QByteArray analogFrames(const QVector<QVector<int>>& codesPerChannel);
// The descriptor byte of a buffer.
char descriptor(int channels, int sampleWidth, int type);
// A complete transfer, sized exactly to the payload.
std::unique_ptr<BinaryTransfer> transfer(const QByteArray& payload, int channel = 1);

} // namespace CapturePayload

#endif // CAPTUREPAYLOAD_H
