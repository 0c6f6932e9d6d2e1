#ifndef RUNNINGICON_H
#define RUNNINGICON_H

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPixmap;
class QTimer;

// A traffic light in an instrument's controls: red while stopped, orange while started but no
// data comes, green while data arrived within the last time-out. An output, which sends no
// data, is green from its start to its stop.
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
    // An output started: it runs without data to wait for.
    void run();
    // The board went or started afresh: nothing runs on it any more, whatever came before.
    void halt();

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
