/*
 * Composes a plot's picture from a cached opaque base and traces drawn anew at each paint. paint()
 * goes straight to the target when the whole buffer area is asked for, otherwise through an
 * offscreen image. The base is rebuilt lazily, at the first keeping paint after
 * reallocateBuffer(), forgetBase() or a paint that did not keep it.
 */
#include "FrameComposer.h"

FrameComposer::FrameComposer(const QSize& size, double devicePixelRatio)
    : QCPAbstractPaintBuffer(size, devicePixelRatio), nowhere(1, 1, QImage::Format_RGB32) {}

void FrameComposer::paint(QCPPainter* target, const QRegion& painted, bool keepBase,
                          const Drawing& drawBase, const Drawing& drawTraces) {
    const QRect whole(QPoint(0, 0), mSize);
    // QRegion::contains() of a rectangle only asks for an overlap.
    if ((QRegion(whole) - painted).isEmpty()) {
        compose(target, keepBase, drawBase, drawTraces);
        return;
    }
    // Images are sized in device pixels while painters work in logical ones: 400 x 300 at ratio 2
    // needs 800 x 600.
    const QSize pixels = mSize * mDevicePixelRatio;
    if (aside.size() != pixels)
        aside = QImage(pixels, QImage::Format_RGB32);
    aside.setDevicePixelRatio(mDevicePixelRatio);
    {
        // The scope ends this painter before the image is read for the copy below.
        QCPPainter painter(&aside);
        compose(&painter, keepBase, drawBase, drawTraces);
    }
    target->save();
    target->setClipRegion(painted, Qt::IntersectClip);
    target->drawImage(QPoint(0, 0), aside);
    target->restore();
}

void FrameComposer::compose(QCPPainter* target, bool keepBase, const Drawing& drawBase,
                            const Drawing& drawTraces) {
    if (!keepBase) {
        baseValid = false;
        drawBase(target);
    } else {
        if (!baseValid)
            buildBase(drawBase);
        // Opaque: a copy, not a blend.
        target->drawImage(QPoint(0, 0), base);
    }
    drawTraces(target);
}

QCPPainter* FrameComposer::startPainting() {
    return new QCPPainter(&nowhere);
}

void FrameComposer::reallocateBuffer() {
    setInvalidated();
    baseValid = false;
}

void FrameComposer::buildBase(const Drawing& drawBase) {
    const QSize pixels = mSize * mDevicePixelRatio;
    if (base.size() != pixels)
        base = QImage(pixels, QImage::Format_RGB32);
    base.setDevicePixelRatio(mDevicePixelRatio);
    QCPPainter painter(&base);
    drawBase(&painter);
    baseValid = true;
}
