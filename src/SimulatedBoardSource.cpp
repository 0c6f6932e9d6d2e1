#include "SimulatedBoardSource.h"

#include "LinkSpeed.h"
#include "SimulatedBoardDevice.h"

namespace {

const char* const EntryName = "Simulated board";

} // namespace

SimulatedBoardSource::SimulatedBoardSource(QObject* parent)
    : SimulatedBoardSource(LinkSpeed::Full, parent) {}

SimulatedBoardSource::SimulatedBoardSource(LinkSpeed speed, QObject* parent)
    : PortSource(parent), linkSpeed(speed) {}

QStringList SimulatedBoardSource::portNames() const {
    return {EntryName};
}

// Each connection switches on a fresh board, which has sent nothing before it was opened: there
// is nothing to throw away or clear, and its greeting reaches standard output as device text.
PortOpening SimulatedBoardSource::open(const QString&) {
    PortOpening opening;
    auto board = std::make_unique<SimulatedBoardDevice>(linkSpeed);
    if (!board->open(QIODevice::ReadWrite)) {
        opening.errorString = board->errorString();
        return opening;
    }
    opening.device = std::move(board);
    return opening;
}
