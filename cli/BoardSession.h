#ifndef BOARDSESSION_H
#define BOARDSESSION_H

#include "Protocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class PortSource;
class QEventLoop;
class QIODevice;
class StopRequest;

// One board on one port for the length of a command: opens the port, identifies the board and
// runs the event loop until the command is finished, failed, timed out or stopped. Every wait
// has the time-out given, so a board that stops answering ends the command instead of hanging.
class BoardSession : public QObject {
    Q_OBJECT
public:
    BoardSession(int timeoutMs, StopRequest* stop);
    ~BoardSession() override;
    BoardSession(const BoardSession&) = delete;
    BoardSession& operator=(const BoardSession&) = delete;

    // An exit code: Done, or NoSuchPort or NoAnswer with errorString() set.
    int open(const QString& port, bool simulated);
    // Done, or NotOffered when the board's flags leave the function out.
    int require(int functionId, const char* name);

    Protocol& protocol() { return link; }
    QString portName() const { return name; }
    double supplyVolts() const { return supply; }
    int timeout() const { return timeoutMs; }

    // Runs the event loop until finish(); a stop request finishes with Interrupted, or with Done
    // when the command runs until it is stopped.
    int run();
    void finish(int exitCode, const QString& error = QString());
    // Starts or restarts the wait for the board's next sign of life; when it runs out, the
    // command finishes with NoAnswer and this text.
    void expectAnswer(const QString& whatIsAwaited);
    void setStopMeansDone(bool done) { stopMeansDone = done; }
    bool isFinished() const { return finished; }

    // Sends the bytes still queued for the port, for at most the time-out.
    bool flush();
    QString errorString() const { return error; }

private:
    void readPort();
    void answerTimedOut();
    void stopRequested();

    int timeoutMs;
    StopRequest* stop;
    Protocol link;
    std::unique_ptr<PortSource> source;
    std::unique_ptr<QIODevice> device;
    QString name;
    double supply = 0.0;
    QTimer answerTimer;
    QString awaited;
    QEventLoop* loop = nullptr;
    bool finished = false;
    bool stopMeansDone = false;
    int exitCode = 0;
    QString error;
};

#endif // BOARDSESSION_H
