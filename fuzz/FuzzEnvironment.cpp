/*
 * Prepares the process for a fuzz target and serves it between inputs. The start function selects
 * the platform and message handler, then creates the application through buildOnce, the same path
 * a target uses for what it keeps for the whole run. Fatal Qt messages end in fail, as failed
 * checks do, and its abort is what the fuzzer sees.
 */
#include "FuzzEnvironment.h"

#include "ProtocolCodes.h"
#include "WireFrames.h"

#include <QApplication>
#include <QtGlobal>

#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>

namespace {

void dropMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg)
        FuzzEnvironment::fail(qPrintable(message));
}

} // namespace

namespace FuzzEnvironment {

QByteArray warmUpStream() {
    constexpr int Channels = 4;
    constexpr int Samples = 1024;
    constexpr int CodeStep = 37;
    constexpr int CodeMask = 0xFFF;
    QByteArray capture;
    capture.append(char(1));
    capture.append(char(Channels << 4 | Payload::Capture::AnalogSampleWidth << 2));
    for (int i = 0; i < Samples * Channels; ++i) {
        // The step shares no factor with 4096, so the 4096 values pass through each 12-bit code
        // once: index 110 gives 4070 and index 111 wraps to 11.
        const int code = (i * CodeStep) & CodeMask;
        capture.append(char(code & 0xFF));
        capture.append(char(code >> 8));
    }
    // The explicit lengths keep the zero bytes, at which a plain C string would end.
    const QByteArray voltmeter("\x0A\x00\x00\x50\x00\x00\x00\x28\x00\x00\x00\xA0\x00\x00"
                               "\xE8\x80\x00\x00",
                               18);
    const QByteArray pwmInput("\x00\x24\xF4\x00\xD0\x02\x00\x00\x68\x01\x00\x00", 12);
    const QByteArray counter("\xE8\x03\x00\x00", 4);
    return WireFrames::transferFrame(FunctionId::Scope, capture) +
           WireFrames::transferFrame(FunctionId::Voltmeter, voltmeter) +
           WireFrames::transferFrame(FunctionId::PWMInput, pwmInput) +
           WireFrames::transferFrame(FunctionId::PulseCounter, counter) +
           WireFrames::commandFrame(Reply::Scope::BaseFrequency, FunctionId::Scope, 72000000) +
           WireFrames::commandFrame(Reply::Scope::Divisor, FunctionId::Scope, 72000) +
           WireFrames::commandFrame(Reply::Scope::InputImpedance, FunctionId::Scope, 47000) +
           WireFrames::commandFrame(Reply::PWM::BaseFrequency, FunctionId::PWM, 72000000) +
           WireFrames::commandFrame(Reply::PWM::Divisor, FunctionId::PWM, 720);
}

void start(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(dropMessages);
    buildOnce([argc, argv] {
        // QApplication keeps referring to the count and the arguments for its whole life.
        static int count = *argc;
        static QApplication application(count, *argv);
    });
}

void buildOnce(const std::function<void()>& build) {
    // Covers only what build allocates on this thread before it returns.
    __lsan::ScopedDisabler notLeaks;
    build();
}

void turnEventLoop() {
    QCoreApplication::processEvents();
    // Without a running event loop, processEvents leaves deferred deletions queued, so they are
    // sent here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void fail(const char* reason) {
    std::fprintf(stderr, "%s\n", reason);
    std::abort();
}

} // namespace FuzzEnvironment
