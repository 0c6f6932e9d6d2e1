#include "FrameComposer.h"

#include <qcustomplot.h>

void FrameComposer::paint(QCPPainter* target, const QRect& viewport, double devicePixelRatio,
                          const std::function<void(QCPPainter*)>& drawBase,
                          const QCPAbstractPaintBuffer& traces, const QCPAbstractPaintBuffer& above,
                          const QRegion& aboveArea) {
    if (!baseValid || base.size() != viewport.size() * devicePixelRatio ||
        base.devicePixelRatio() != devicePixelRatio)
        buildBase(viewport, devicePixelRatio, drawBase);
    // Opaque: a copy, not a blend.
    target->drawImage(viewport.topLeft(), base);
    traces.draw(target);
    target->save();
    target->setClipRegion(aboveArea, Qt::IntersectClip);
    above.draw(target);
    target->restore();
}

void FrameComposer::buildBase(const QRect& viewport, double devicePixelRatio,
                              const std::function<void(QCPPainter*)>& drawBase) {
    base = QImage(viewport.size() * devicePixelRatio, QImage::Format_RGB32);
    base.setDevicePixelRatio(devicePixelRatio);
    QCPPainter painter(&base);
    painter.translate(-viewport.topLeft());
    drawBase(&painter);
    baseValid = true;
}
