#ifndef SIMULATEDBOARDDEVICE_H
#define SIMULATEDBOARDDEVICE_H

#include "LinkSpeed.h"

#include <QIODevice>
#include <QTimer>

#include <memory>

class BoardClock;
class SimulatedBoard;

// A simulated board behind the interface of a serial port, for the viewer to use in-process:
// what is written reaches the board at once, and readyRead() is emitted from a timer whenever
// the board's link has bytes waiting, as a port's driver would.
class SimulatedBoardDevice : public QIODevice {
    Q_OBJECT
public:
    // A board in real time with the default seed.
    explicit SimulatedBoardDevice(LinkSpeed speed = LinkSpeed::Full, QObject* parent = nullptr);
    // A board driven by the given clock, which must outlive the device.
    SimulatedBoardDevice(const BoardClock& clock, quint64 seed, LinkSpeed speed = LinkSpeed::Full,
                         QObject* parent = nullptr);
    ~SimulatedBoardDevice() override;

    // Always unbuffered: the board's link already holds what has not been read.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override;
    qint64 bytesAvailable() const override;
    LinkSpeed linkSpeed() const;
    const SimulatedBoard& simulatedBoard() const;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    void preparePolling();
    void poll();

    LinkSpeed speed;
    std::unique_ptr<BoardClock> ownClock;
    std::unique_ptr<SimulatedBoard> board;
    QTimer pollTimer;
};

#endif // SIMULATEDBOARDDEVICE_H
