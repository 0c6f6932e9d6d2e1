#ifndef FREQUENCYSWEEP_H
#define FREQUENCYSWEEP_H

#include "GeneratorWidget.h"
#include "ScopeWidget.h"
#include "SweepPlan.h"
#include "ToneMeasurement.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVector>

class DataSet;
class Protocol;

// Measures a circuit's frequency response with the generator and the oscilloscope: for each
// frequency of the sweep it tunes the generator, lets the circuit settle, takes one capture of
// the stimulus and of the response and measures both at the frequency the generator really
// makes, against the rate the board really samples at. It drives both windows through their
// own controls, so that they show what the board does, and gives them back as the user left
// them when the sweep ends, is stopped or the board goes. One sweep runs at a time.
class FrequencySweep : public QObject {
    Q_OBJECT
public:
    struct Request {
        SweepSettings sweep;
        // The stimulus, in the generator's percent of full scale.
        float amplitudePercent;
        float offsetPercent;
        // 0-based oscilloscope channels.
        int referenceChannel;
        int responseChannel;
    };
    enum Outcome { Completed, Stopped, BoardGone, BoardSilent };
    Q_ENUM(Outcome)

    FrequencySweep(Protocol* protocol, ScopeWidget* scope, GeneratorWidget* generator,
                   QObject* parent = nullptr);

    // False, and nothing happens, while a sweep runs or when the request has no frequency.
    bool start(const Request& request);
    bool isRunning() const { return phase != Idle; }
    int pointCount() const { return planned.size(); }
    // Since the start of the running or of the last sweep.
    qint64 elapsedMs() const;

public slots:
    void stop();

signals:
    void started(int points);
    // The point's frequency is the one the generator made.
    void pointMeasured(int index, const ResponsePoint& point);
    void finished(FrequencySweep::Outcome outcome);

private slots:
    void settled();
    void takeCapture(DataSet* capture);
    void rateReported();
    void captureOverdue();
    void boardRestarted();

private:
    enum Phase { Idle, Settling, Capturing };

    void beginPoint();
    void finish(Outcome outcome);
    int streamOf(int channel) const;

    Protocol* protocol;
    ScopeWidget* scope;
    GeneratorWidget* generator;
    Request request{};
    QVector<SweepPoint> planned;
    int pointIndex = 0;
    Phase phase = Idle;
    // A capture counts only once the board has answered this point's sample rate: anything
    // before was taken with the settings of before.
    bool rateAnswered = false;
    double generatedHertz = 0.0;
    double expectedCaptureMs = 0.0;
    ScopeWidget::Settings userScope{};
    GeneratorWidget::Settings userGenerator{};
    QTimer settleTimer;
    QTimer captureWatchdog;
    QElapsedTimer clock;
    qint64 lastElapsedMs = 0;
};

Q_DECLARE_METATYPE(ResponsePoint)

#endif // FREQUENCYSWEEP_H
