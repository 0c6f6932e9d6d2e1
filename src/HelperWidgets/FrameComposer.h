#ifndef FRAMECOMPOSER_H
#define FRAMECOMPOSER_H

#include <qcustomplot.h>

#include <QImage>

#include <functional>

// The drawing buffer of a plot's traces, in which each frame's picture is put together: the
// background and the layers below the traces (grid) are kept as one opaque picture while the
// view stands, every drawing of the traces starts from a copy of it and draws straight onto that,
// and a paint copies the result. No transparent picture is cleared or blended at any frame.
class FrameComposer : public QCPAbstractPaintBuffer {
public:
    using BaseDrawing = std::function<void(QCPPainter*)>;

    // drawBase paints the background and the layers below the traces onto a painter of the
    // buffer's size; they must have been drawn when the traces' drawing starts.
    FrameComposer(const QSize& size, double devicePixelRatio, BaseDrawing drawBase);

    // The layers below the traces are drawn anew.
    void forgetBase() { baseValid = false; }

    QCPPainter* startPainting() override;
    // Opaque: a copy, not a blend.
    void draw(QCPPainter* painter) const override;
    // Every drawing starts from the base instead.
    void clear(const QColor&) override {}

protected:
    void reallocateBuffer() override;

private:
    void buildBase();

    BaseDrawing drawBase;
    QImage base;
    QImage frame;
    bool baseValid = false;
};

#endif // FRAMECOMPOSER_H
