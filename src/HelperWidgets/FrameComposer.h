#ifndef FRAMECOMPOSER_H
#define FRAMECOMPOSER_H

#include <QImage>
#include <QRegion>

#include <functional>

class QCPAbstractPaintBuffer;
class QCPPainter;

// Puts a plot's picture together at each paint from the drawings of its layers. The layers below
// the traces (background, grid) are kept as one opaque picture while the view stands, so that a
// paint copies it rather than filling the background and laying the grid over it; the traces are
// laid over that; the layers above them (axes, cursors, labels) only where they may have drawn.
class FrameComposer {
public:
    // The layers below the traces were drawn anew.
    void forgetBase() { baseValid = false; }

    // drawBase paints the background and the layers below the traces onto a painter of the
    // viewport's size; above is laid over the traces within aboveArea only.
    void paint(QCPPainter* target, const QRect& viewport, double devicePixelRatio,
               const std::function<void(QCPPainter*)>& drawBase,
               const QCPAbstractPaintBuffer& traces, const QCPAbstractPaintBuffer& above,
               const QRegion& aboveArea);

private:
    void buildBase(const QRect& viewport, double devicePixelRatio,
                   const std::function<void(QCPPainter*)>& drawBase);

    QImage base;
    bool baseValid = false;
};

#endif // FRAMECOMPOSER_H
