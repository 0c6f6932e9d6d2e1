#ifndef WINDOWGEOMETRY_H
#define WINDOWGEOMETRY_H

#include <QObject>
#include <QPointer>
#include <QSize>

#include <vector>

class QEvent;
class QRect;
class QWidget;

// Remembers the size and position of windows from one run to the next, in the application's
// settings, and nothing else about them. A window with no stored geometry opens at its opening
// size. Each window is stored under its class name, so a class has one window managed.
class WindowGeometry : public QObject {
    Q_OBJECT
public:
    explicit WindowGeometry(QObject* parent = nullptr);

    // Gives the window its stored geometry, or its opening size, at once; its geometry is
    // stored whenever it is hidden after having been shown.
    void manage(QWidget* window);
    // Stores the geometry of every managed window that has been shown.
    void storeAll();

    // A window with a plot opens at most of the available area, so that the plot gets the room
    // the controls leave; any other window keeps its natural size.
    static QSize openingSize(QWidget* window, const QRect& available);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> window;
        QString key;
        bool shown = false;
    };

    static void place(QWidget* window, const QString& key);
    static void store(const Entry& entry);

    std::vector<Entry> entries;
};

#endif // WINDOWGEOMETRY_H
