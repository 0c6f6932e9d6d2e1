#ifndef RUNNINGICON_H
#define RUNNINGICON_H

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPixmap;
class QTimer;

// A traffic light in an instrument's controls: red while stopped, orange while started but no
// data comes, green while data arrived within the last time-out.
class RunningIcon : public QWidget {
    Q_OBJECT
public:
    explicit RunningIcon(int timeout);

protected slots:
    void timeoutEvent();

public slots:
    void ping();
    void start();
    void stop();

private:
    enum Light { Red, Orange, Green, LightCount };

    static void initPixmaps();
    void showLight(Light light);

    static QPixmap* icons;

    QTimer* timer;
    bool pinged;
    bool started;
    int timeout;
    QLabel* iconLabel;
    QLabel* textLabel;
    QHBoxLayout* layout;
    Light shownLight = LightCount;
};

#endif // RUNNINGICON_H
