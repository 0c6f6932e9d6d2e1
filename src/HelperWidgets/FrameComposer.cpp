#include "FrameComposer.h"

#include <cstring>

FrameComposer::FrameComposer(const QSize& size, double devicePixelRatio, BaseDrawing baseDrawing)
    : QCPAbstractPaintBuffer(size, devicePixelRatio), drawBase(std::move(baseDrawing)) {
    reallocateBuffer();
}

QCPPainter* FrameComposer::startPainting() {
    if (!baseValid)
        buildBase();
    // Both pictures have the buffer's size and format: a plain copy into the frame kept.
    std::memcpy(frame.bits(), base.constBits(), static_cast<size_t>(base.sizeInBytes()));
    return new QCPPainter(&frame);
}

void FrameComposer::draw(QCPPainter* painter) const {
    painter->drawImage(QPoint(0, 0), frame);
}

void FrameComposer::reallocateBuffer() {
    setInvalidated();
    baseValid = false;
    frame = QImage(mSize * mDevicePixelRatio, QImage::Format_RGB32);
    frame.setDevicePixelRatio(mDevicePixelRatio);
    frame.fill(Qt::white);
}

void FrameComposer::buildBase() {
    base = QImage(mSize * mDevicePixelRatio, QImage::Format_RGB32);
    base.setDevicePixelRatio(mDevicePixelRatio);
    QCPPainter painter(&base);
    drawBase(&painter);
    baseValid = true;
}
