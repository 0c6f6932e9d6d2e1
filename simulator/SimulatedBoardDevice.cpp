#include "SimulatedBoardDevice.h"

#include "SimulatedBoard.h"
#include "SteadyBoardClock.h"

namespace {
// Often enough that the link's megabyte a second arrives in reads of a few kilobytes.
constexpr int PollMilliseconds = 5;
} // namespace

SimulatedBoardDevice::SimulatedBoardDevice(QObject* parent)
    : QIODevice(parent), ownClock(std::make_unique<SteadyBoardClock>()),
      board(std::make_unique<SimulatedBoard>(*ownClock, SimulatedBoard::DefaultSeed)) {
    preparePolling();
}

SimulatedBoardDevice::SimulatedBoardDevice(const BoardClock& clock, quint64 seed, QObject* parent)
    : QIODevice(parent), board(std::make_unique<SimulatedBoard>(clock, seed)) {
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

qint64 SimulatedBoardDevice::readData(char* data, qint64 maxSize) {
    return board->read(data, maxSize);
}

qint64 SimulatedBoardDevice::writeData(const char* data, qint64 maxSize) {
    board->receive(data, maxSize);
    return maxSize;
}

void SimulatedBoardDevice::preparePolling() {
    pollTimer.setInterval(PollMilliseconds);
    connect(&pollTimer, &QTimer::timeout, this, &SimulatedBoardDevice::poll);
}

void SimulatedBoardDevice::poll() {
    if (board->bytesAvailable() > 0)
        emit readyRead();
}
