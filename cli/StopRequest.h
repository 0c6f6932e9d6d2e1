#ifndef STOPREQUEST_H
#define STOPREQUEST_H

#include <QObject>

class QSocketNotifier;

// Ctrl-C (SIGINT) and termination requests (SIGTERM, SIGHUP) as a Qt signal, delivered by the
// event loop: the handler only writes a byte, and the command stops its instrument in the loop.
class StopRequest : public QObject {
    Q_OBJECT
public:
    StopRequest();
    ~StopRequest() override;
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    bool isRequested() const { return requested; }

signals:
    void stopRequested();

private:
    void receive();

    QSocketNotifier* notifier = nullptr;
    bool requested = false;
};

#endif // STOPREQUEST_H
