#ifndef FRAMECOMPOSER_H
#define FRAMECOMPOSER_H

#include <qcustomplot.h>

#include <QImage>

#include <functional>

// Puts a plot's picture together at each paint. The background and the layers below the traces
// (grid) are kept as one opaque picture while the view stands and copied onto the painted
// picture; the traces are drawn straight onto it over that, at the paint, so that no picture of
// them is cleared, kept, copied or blended at any frame. As the drawing buffer of the traces'
// layer it keeps nothing: what a full drawing of the plot puts there lands on a single pixel.
class FrameComposer : public QCPAbstractPaintBuffer {
public:
    using Drawing = std::function<void(QCPPainter*)>;

    FrameComposer(const QSize& size, double devicePixelRatio);

    // The layers below the traces are drawn anew.
    void forgetBase() { baseValid = false; }

    // drawBase paints the background and the layers below the traces onto a painter of the
    // buffer's size, kept for the next paints when keepBase; drawTraces draws the traces' layer.
    // A paint of part of the plot only (an uncovered corner, a picture of one area) draws the
    // whole picture aside and copies that part: a dashed line cut off where the paint ends would
    // start its dashes anew there.
    void paint(QCPPainter* target, const QRegion& painted, bool keepBase, const Drawing& drawBase,
               const Drawing& drawTraces);

    QCPPainter* startPainting() override;
    void draw(QCPPainter*) const override {}
    void clear(const QColor&) override {}

protected:
    void reallocateBuffer() override;

private:
    void buildBase(const Drawing& drawBase);
    void compose(QCPPainter* target, bool keepBase, const Drawing& drawBase,
                 const Drawing& drawTraces);

    QImage base;
    QImage nowhere;
    QImage aside;
    bool baseValid = false;
};

#endif // FRAMECOMPOSER_H
