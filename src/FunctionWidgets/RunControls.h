#ifndef RUNCONTROLS_H
#define RUNCONTROLS_H

#include "OfferNotice.h"
#include "RunningIcon.h"

#include <QObject>

class Protocol;
class QBoxLayout;
class QPushButton;
class QWidget;

// What every instrument window has around its own controls: Start and Stop with their keys
// (F5, Shift+F5), the run light, and the line that tells when the board does not offer the
// instrument. It sends the function's Run command and shows it on the light, and puts the light
// out when the board goes or starts afresh. The window places the widgets in its layout and
// keeps its own start and stop slots, which call start() and stop() here.
class RunControls : public QObject {
    Q_OBJECT
public:
    // An input's light waits for data after its start; an output's is green from its start on.
    enum Kind { Input, Output };

    RunControls(Protocol* protocol, int functionId, unsigned char runCode, Kind kind,
                int lightTimeout, QWidget* window);

    QPushButton* startButton() const { return startPush; }
    QPushButton* stopButton() const { return stopPush; }
    RunningIcon* light() const { return runningIcon; }
    OfferNotice* offerNotice() const { return notice; }
    // Start, Stop, the light and the notice, one below the other at the end of a column.
    void placeIn(QBoxLayout* layout) const;

    // Run value Start or, for the oscilloscope, Single.
    void start(quint32 runValue);
    void stop();

private:
    Protocol* protocol;
    const int functionId;
    const unsigned char runCode;
    const Kind kind;

    QPushButton* startPush;
    QPushButton* stopPush;
    RunningIcon* runningIcon;
    OfferNotice* notice;
};

#endif // RUNCONTROLS_H
