#ifndef VIEWERICON_H
#define VIEWERICON_H

#include <QIcon>
#include <QImage>

class QPainter;
class QRectF;

// The viewer's icon, drawn for one size: an oscilloscope screen with a green sine and, where
// the size leaves room for them, its grid and a yellow square wave.
class ViewerIcon {
public:
    static QImage draw(int size);
    // The icon at the sizes of the desktop's icon theme, for the windows' title bars and the
    // task bar.
    static QIcon icon();

private:
    static void drawGrid(QPainter& painter, const QRectF& screen, double lineWidth);
    static void drawSine(QPainter& painter, const QRectF& screen, double lineWidth);
    static void drawSquare(QPainter& painter, const QRectF& screen, double lineWidth);
};

#endif // VIEWERICON_H
