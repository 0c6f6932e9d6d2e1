#ifndef WIREFRAMES_H
#define WIREFRAMES_H

#include <QByteArray>

// The board's and the viewer's frames, built byte by byte as a board would, for tests that play
// one end of the link.
namespace WireFrames {

// A 7-byte command or reply frame: 0xFE, the value little-endian, the code, the function id.
QByteArray commandFrame(unsigned char code, int functionId, quint32 value);
// A transfer frame: 0xFF, the channel, the size little-endian, the payload.
QByteArray transferFrame(int channel, const QByteArray& payload);
// A channel-0 answer carrying text with its closing 0 byte.
QByteArray textAnswer(const QByteArray& text);
// A channel-0 answer carrying one 32-bit little-endian number.
QByteArray numberAnswer(quint32 value);

} // namespace WireFrames

#endif // WIREFRAMES_H
