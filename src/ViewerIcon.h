#ifndef VIEWERICON_H
#define VIEWERICON_H

#include <QImage>

class QPainter;
class QRectF;

// The viewer's icon, drawn for one size: an oscilloscope screen with a green sine and, where
// the size leaves room for them, its grid and a yellow square wave.
class ViewerIcon {
public:
    static QImage draw(int size);

private:
    static void drawGrid(QPainter& painter, const QRectF& screen, double lineWidth);
    static void drawSine(QPainter& painter, const QRectF& screen, double lineWidth);
    static void drawSquare(QPainter& painter, const QRectF& screen, double lineWidth);
};

#endif // VIEWERICON_H
