#ifndef FRAMEPACER_H
#define FRAMEPACER_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Paces a plot's drawings to the screen: data that arrives faster than the screen shows frames
// is drawn once per frame. The first request after a quiet spell is due as soon as the event
// loop comes round, the next ones one frame after the last drawing; a drawing for any other
// reason serves the request that waits.
class FramePacer : public QObject {
    Q_OBJECT
public:
    explicit FramePacer(QObject* parent = nullptr);

    // The milliseconds of one frame of a screen that reports refreshRate frames a second, rounded
    // up so that no two drawings fall into one frame; an implausible rate counts as the usual one.
    static int frameMilliseconds(double refreshRate);

    // Asks for a drawing within frames of the given length; one that waits already stands.
    void request(int frameLength);
    bool waiting() const { return timer.isActive(); }

public slots:
    // A drawing started.
    void drawn();

signals:
    void due();

private:
    QTimer timer;
    QElapsedTimer sinceFrame;
};

#endif // FRAMEPACER_H
