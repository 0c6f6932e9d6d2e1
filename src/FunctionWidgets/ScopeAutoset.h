#ifndef SCOPEAUTOSET_H
#define SCOPEAUTOSET_H

#include "AutosetProcedure.h"

#include <QObject>
#include <QTimer>

#include <memory>

class ChannelControl;
class DataConverter;
class DataSet;
class FrequencyControl;
class Protocol;
class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;
class SliderControl;

// The oscilloscope's "Auto" button and the line under the controls that says what it found. A
// press runs the procedure from whatever state the window is in: it stops the acquisition, sets
// the window's own controls for each search capture (so the user sees them change and the board
// gets the commands it would get from the user), starts once the controls have sent their
// settings, and goes on with each capture the window shows. At the end it sets the sample rate,
// the buffer, the trigger level midway between the extremes, the rising edge and normal mode
// (auto mode for a signal without a period), and starts. It gives up, saying so, when the user
// presses Stop or Start, when the board goes or starts afresh, or when no capture comes.
class ScopeAutoset : public QObject {
    Q_OBJECT
public:
    // The window's controls that the procedure sets.
    struct Controls {
        SliderControl* trigger;
        FrequencyControl* sampleRate;
        SliderControl* buffer;
        QCheckBox* risingEdge;
        QCheckBox* fallingEdge;
        QCheckBox* autoTrigger;
        QCheckBox* single;
        ChannelControl* channels;
        QPushButton* start;
        QPushButton* stop;
    };

    ScopeAutoset(Protocol* protocol, int functionId, DataSet* dataSet,
                 const DataConverter* converter, const Controls& controls, QWidget* window);

    QPushButton* button() const { return autoButton; }
    QLabel* statusLine() const { return status; }
    bool isRunning() const { return phase != Phase::Idle; }
    // Captures the last run took.
    int capturesTaken() const { return procedure ? procedure->captures() : 0; }

public slots:
    void run();
    // The window shows a new capture.
    void captureShown();

signals:
    // The run is over, with the text the status line shows.
    void finished(const QString& text);

private slots:
    void controlSent(unsigned int control);
    void userPressedStart();
    void userPressedStop();
    void boardRestarted();
    void replyReceived();
    void noCapture();

private:
    enum class Phase { Idle, Settling, Capturing };
    enum PendingControl : unsigned int { TriggerLevel = 1, SampleRate = 2, Buffer = 4 };

    void apply(const AutosetPlan& plan, bool autoMode, double level, bool setLevel);
    void setTriggerLevel(double level);
    void setSampleRate(float hz);
    void setBuffer(int samples);
    void startWhenSent();
    void startCapture();
    void finish();
    void end(const QString& text);
    void press(QPushButton* button);
    int memoryLimit() const;
    int triggerStreamIndex() const;

    Protocol* protocol;
    const int functionId;
    DataSet* dataSet;
    const DataConverter* converter;
    Controls controls;
    QPushButton* autoButton;
    QLabel* status;
    QTimer watchdog;

    std::unique_ptr<AutosetProcedure> procedure;
    Phase phase = Phase::Idle;
    // The last run's settings are final: the start that follows them ends the run.
    bool finalStart = false;
    unsigned int pending = 0;
    bool ownPress = false;
    bool hintShown = false;
    // The display offset of the trigger channel in the captures analysed.
    double channelOffset = 0.0;
    double timerClock;
};

#endif // SCOPEAUTOSET_H
