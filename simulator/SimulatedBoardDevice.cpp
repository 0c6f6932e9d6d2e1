#include "SimulatedBoardDevice.h"

#include "SimulatedBoard.h"
#include "SteadyBoardClock.h"

namespace {

// Often enough that a full-speed link's megabyte a second arrives in reads of a few kilobytes,
// and that what a faster link carries between two polls stays far below what the board's
// transmit buffer holds.
constexpr int FullSpeedPollMilliseconds = 5;
constexpr int FastPollMilliseconds = 1;

} // namespace

SimulatedBoardDevice::SimulatedBoardDevice(LinkSpeed linkSpeed, QObject* parent)
    : QIODevice(parent), speed(linkSpeed), ownClock(std::make_unique<SteadyBoardClock>()),
      board(std::make_unique<SimulatedBoard>(*ownClock, SimulatedBoard::DefaultSeed, speed)) {
    preparePolling();
}

SimulatedBoardDevice::SimulatedBoardDevice(const BoardClock& clock, quint64 seed,
                                           LinkSpeed linkSpeed, QObject* parent)
    : QIODevice(parent), speed(linkSpeed),
      board(std::make_unique<SimulatedBoard>(clock, seed, speed)) {
    preparePolling();
}

SimulatedBoardDevice::~SimulatedBoardDevice() = default;

bool SimulatedBoardDevice::open(OpenMode mode) {
    if (!QIODevice::open(mode | QIODevice::Unbuffered))
        return false;
    pollTimer.start();
    return true;
}

void SimulatedBoardDevice::close() {
    pollTimer.stop();
    QIODevice::close();
}

bool SimulatedBoardDevice::isSequential() const {
    return true;
}

qint64 SimulatedBoardDevice::bytesAvailable() const {
    if (!isOpen())
        return 0;
    return board->bytesAvailable() + QIODevice::bytesAvailable();
}

LinkSpeed SimulatedBoardDevice::linkSpeed() const {
    return speed;
}

const SimulatedBoard& SimulatedBoardDevice::simulatedBoard() const {
    return *board;
}

qint64 SimulatedBoardDevice::readData(char* data, qint64 maxSize) {
    return board->read(data, maxSize);
}

qint64 SimulatedBoardDevice::writeData(const char* data, qint64 maxSize) {
    board->receive(data, maxSize);
    return maxSize;
}

void SimulatedBoardDevice::preparePolling() {
    pollTimer.setInterval(speed == LinkSpeed::Full ? FullSpeedPollMilliseconds
                                                   : FastPollMilliseconds);
    connect(&pollTimer, &QTimer::timeout, this, &SimulatedBoardDevice::poll);
}

// Through the overridable count, so that a device derived from this one sees every call that
// runs the board.
void SimulatedBoardDevice::poll() {
    if (bytesAvailable() > 0)
        emit readyRead();
}
