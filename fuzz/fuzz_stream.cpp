// The board's byte stream as the program reads it: the main window opens a port, every chunk
// that arrives is read through the port's readyRead by Protocol::processData, and every
// instrument window listens as the main window wires it, all six shown on the offscreen
// platform. Each input connects afresh, so the parser starts idle, as after "Connect".
//
// Input: records; a record's bytes are one chunk as the port delivers it, and an odd kind lets
// the event loop turn after the chunk (timers, queued calls, painting), a few times an input at
// most: each turn paints six windows, which under the sanitizers would otherwise take an input's
// time for itself.

#include "Application.h"
#include "FuzzEnvironment.h"
#include "FuzzPortSource.h"
#include "FuzzRecords.h"
#include "MemoryDevice.h"
#include "WidgetFinder.h"

#include <QListWidget>

#include <cstdint>
#include <memory>

namespace {

constexpr int MaxTurnsPerInput = 4;

const QStringList InstrumentButtons = {"Oscilloscope", "Generator",  "PWM output",
                                       "PWM input",    "Volt meter", "Pulse counter"};

class Viewer {
public:
    Viewer() {
        auto ownSource = std::make_unique<FuzzPortSource>();
        source = ownSource.get();
        window.addPortSource(std::move(ownSource));
        window.show();
        auto* ports = window.findChild<QListWidget*>();
        const auto entries = ports->findItems(FuzzPortSource::PortName, Qt::MatchExactly);
        if (entries.isEmpty())
            FuzzEnvironment::fail("the fuzz port is not listed");
        ports->setCurrentItem(entries.last());
        connectPort();
        for (const QString& caption : InstrumentButtons) {
            if (!WidgetFinder::press(&window, caption))
                FuzzEnvironment::fail("an instrument button is missing");
        }
        deliver(FuzzEnvironment::warmUpStream());
        FuzzEnvironment::turnEventLoop();
    }

    void connectPort() {
        if (!WidgetFinder::press(&window, "Connect") || !source->device())
            FuzzEnvironment::fail("the fuzz port did not open");
    }

    // The port's driver has new bytes: they wait in the device and readyRead is emitted.
    bool deliver(const QByteArray& chunk) {
        MemoryDevice* device = source->device();
        if (!device)
            return false;
        device->feed(chunk);
        emit device->readyRead();
        return true;
    }

private:
    Application window;
    FuzzPortSource* source = nullptr;
};

Viewer& viewer() {
    static Viewer instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv);
    FuzzEnvironment::buildOnce([] { viewer(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    viewer().connectPort();
    FuzzRecords input(data, size);
    FuzzRecords::Record record;
    int turns = 0;
    while (input.next(record)) {
        if (!viewer().deliver(record.toByteArray()))
            break;
        if ((record.kind & 1) && turns < MaxTurnsPerInput) {
            FuzzEnvironment::turnEventLoop();
            ++turns;
        }
    }
    FuzzEnvironment::turnEventLoop();
    return 0;
}
