/*
 * Turns the signals of the protocol, the port, the answer timer and the stop request into blocking
 * calls that return an exit code. Each of these events ends in finish(), where the first outcome
 * wins, and run() waits for it in a local event loop. A caller connects its handlers, calls
 * expectAnswer(), sends its commands and then calls run(); without expectAnswer() a silent board
 * would not end the wait.
 */
#include "BoardSession.h"

#include "ExitCode.h"
#include "SerialPortSource.h"
#include "SimulatedBoardSource.h"
#include "StopRequest.h"

#include <QEventLoop>

namespace {

// Large enough that a capture at full link speed is read in a few calls.
constexpr int ReadBufferSize = 65536;
const char* const SimulatedPortName = "Simulated board";

// Names of the system's list (ttyACM0) and paths alike are opened as given.
QStringList noListing() {
    return {};
}

} // namespace

BoardSession::BoardSession(int timeout, StopRequest* stopRequest)
    : timeoutMs(timeout), stop(stopRequest), link(ReadBufferSize) {
    answerTimer.setSingleShot(true);
    connect(&answerTimer, &QTimer::timeout, this, &BoardSession::answerTimedOut);
    connect(&link, &Protocol::supplyVoltageValue, this, [this](double volts) { supply = volts; });
    connect(stop, &StopRequest::stopRequested, this, &BoardSession::stopRequested);
}

BoardSession::~BoardSession() {
    // The device is declared after the link and so is destroyed before it; the link has to let go
    // of it first.
    link.setDevice(nullptr);
}

int BoardSession::open(const QString& port, bool simulated) {
    if (simulated)
        source = std::make_unique<SimulatedBoardSource>();
    else
        source = std::make_unique<SerialPortSource>(noListing);
    name = simulated ? QString::fromLatin1(SimulatedPortName) : port;
    PortOpening opening = source->open(name);
    if (!opening.device) {
        error = QStringLiteral("cannot open %1: %2").arg(name, opening.errorString);
        if (!opening.hint.isEmpty())
            error += QStringLiteral(" (%1)").arg(opening.hint);
        return ExitCode::NoSuchPort;
    }
    device = std::move(opening.device);
    connect(device.get(), &QIODevice::readyRead, this, &BoardSession::readPort);
    connect(source.get(), &PortSource::deviceLost, this, [this](QIODevice*) {
        finish(ExitCode::PortLost, QStringLiteral("the port %1 went away").arg(name));
    });
    // Connected before the link gets the device, so that an early identification is not missed.
    connect(&link, &Protocol::identified, this, [this] { finish(ExitCode::Done); });
    expectAnswer(QStringLiteral("no answer from a board on %1").arg(name));
    link.setDevice(device.get());
    const int code = run();
    // Otherwise a repeated identification would finish a later run of the same session as Done.
    disconnect(&link, &Protocol::identified, this, nullptr);
    return code;
}

int BoardSession::require(int functionId, const char* instrument) {
    const auto capability = static_cast<DeviceDescription::Capabilities>(functionId);
    if (link.getDeviceDescription()->hasCapability(capability))
        return ExitCode::Done;
    error = QStringLiteral("the board on %1 does not offer the %2").arg(name, instrument);
    return ExitCode::NotOffered;
}

int BoardSession::run() {
    // The outcome can arrive before the loop exists; finish() then had no loop to quit, and
    // entering one now would wait for an event that has passed.
    if (!finished) {
        QEventLoop events;
        loop = &events;
        events.exec();
        loop = nullptr;
    }
    answerTimer.stop();
    // Cleared so that the session can wait again, as it does after open().
    finished = false;
    return exitCode;
}

void BoardSession::finish(int code, const QString& message) {
    // A later event cannot overwrite the first outcome or its message.
    if (finished)
        return;
    finished = true;
    exitCode = code;
    if (!message.isEmpty())
        error = message;
    answerTimer.stop();
    if (loop != nullptr)
        loop->quit();
}

void BoardSession::expectAnswer(const QString& whatIsAwaited) {
    awaited = whatIsAwaited;
    answerTimer.start(timeoutMs);
}

bool BoardSession::flush() {
    if (!device)
        return true;
    QElapsedTimer clock;
    clock.start();
    while (device->bytesToWrite() > 0) {
        // Worked out anew on each turn, so partial writes share one time-out: of 5000 ms with 1200
        // gone, 3800 are left.
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || !device->waitForBytesWritten(left))
            return device->bytesToWrite() == 0;
    }
    return true;
}

void BoardSession::readPort() {
    link.processData();
}

void BoardSession::answerTimedOut() {
    finish(ExitCode::NoAnswer, awaited);
}

void BoardSession::stopRequested() {
    if (stopMeansDone)
        finish(ExitCode::Done);
    else
        finish(ExitCode::Interrupted, QStringLiteral("interrupted"));
}
