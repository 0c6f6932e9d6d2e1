#include "SimulatedBoardSource.h"

#include "LinkSpeedSetting.h"
#include "SimulatedBoardDevice.h"

namespace {

const char* const EntryName = "Simulated board";

} // namespace

QStringList SimulatedBoardSource::portNames() const {
    return {EntryName};
}

// Each connection switches on a fresh board, which has sent nothing before it was opened: there
// is nothing to throw away or clear, and its greeting reaches standard output as device text.
// Its link runs at the speed that the environment names at that moment.
PortOpening SimulatedBoardSource::open(const QString&) {
    PortOpening opening;
    auto board = std::make_unique<SimulatedBoardDevice>(LinkSpeedSetting::fromEnvironment());
    if (!board->open(QIODevice::ReadWrite)) {
        opening.errorString = board->errorString();
        return opening;
    }
    opening.device = std::move(board);
    return opening;
}
