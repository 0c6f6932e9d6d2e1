/*
 * Runs a sweep as a small state machine, driven by signals and timers instead of a waiting loop.
 * start() saves and locks both windows; beginPoint() sends the settings of one frequency and
 * enters Settling, settled() starts the capture, and takeCapture() measures it and begins the next
 * point. The slots test the phase first, so events that arrive outside their step are ignored.
 * Every end of a running sweep goes through finish(), which hands the saved settings back.
 */
#include "FrequencySweep.h"

#include "CommandEncoding.h"
#include "DataSet.h"
#include "DataStream.h"
#include "Protocol.h"

#include <cmath>

namespace {

constexpr float PercentToFraction = 0.01f;
constexpr double Volts = 3.3;
constexpr float HalfPercent = 50.0f;
// A board that sends nothing for this long after the capture should have been complete, on
// top of the capture's own time, has stopped answering.
constexpr int SilenceMs = 3000;
constexpr double MsPerSecond = 1000.0;

} // namespace

FrequencySweep::FrequencySweep(Protocol* sharedProtocol, ScopeWidget* scopeWindow,
                               GeneratorWidget* generatorWindow, QObject* parent)
    : QObject(parent), protocol(sharedProtocol), scope(scopeWindow), generator(generatorWindow) {
    // The points travel through queued connections and spies too.
    qRegisterMetaType<ResponsePoint>();
    settleTimer.setSingleShot(true);
    captureWatchdog.setSingleShot(true);
    connect(&settleTimer, &QTimer::timeout, this, &FrequencySweep::settled);
    connect(&captureWatchdog, &QTimer::timeout, this, &FrequencySweep::captureOverdue);
    connect(scope, &ScopeWidget::captureDecoded, this, &FrequencySweep::takeCapture);
    connect(scope, &ScopeWidget::sampleRateReported, this, &FrequencySweep::rateReported);
    connect(protocol, &Protocol::deviceReconnected, this, &FrequencySweep::boardRestarted);
}

bool FrequencySweep::start(const Request& wanted) {
    if (isRunning())
        return false;
    CaptureLimits limits;
    // The same channel chosen twice sets a single mask bit in beginPoint(), so it counts once in
    // the plan's limits too.
    limits.channels = wanted.referenceChannel == wanted.responseChannel ? 1 : 2;
    const SweepPlan plan(wanted.sweep, limits);
    if (plan.points().isEmpty())
        return false;
    request = wanted;
    planned = plan.points();
    pointIndex = 0;
    // Saved before beginPoint() overwrites them, as finish() restores the windows from these
    // copies.
    userScope = scope->settings();
    userGenerator = generator->settings();
    scope->lockControls(true);
    generator->lockControls(true);
    clock.start();
    emit started(planned.size());
    beginPoint();
    return true;
}

qint64 FrequencySweep::elapsedMs() const {
    return isRunning() ? clock.elapsed() : lastElapsedMs;
}

// The channels that the sweep uses come in the order of their numbers.
int FrequencySweep::streamOf(int channel) const {
    // Counts the used channels below this one. With reference 2 and response 0, channel 2 finds
    // channel 0 beneath it and gets stream 1, while channel 0 gets stream 0; if both are the same
    // channel, both get 0.
    int stream = 0;
    for (int lower = 0; lower < channel; ++lower) {
        if (lower == request.referenceChannel || lower == request.responseChannel)
            ++stream;
    }
    return stream;
}

void FrequencySweep::beginPoint() {
    const SweepPoint& plan = planned.at(pointIndex);
    const uint32_t mask = (1u << request.referenceChannel) | (1u << request.responseChannel);

    GeneratorWidget::Settings stimulus = userGenerator;
    stimulus.frequency = float(plan.frequency);
    stimulus.amplitude = request.amplitudePercent;
    stimulus.offset = request.offsetPercent;
    stimulus.fixedVoltage = false;
    stimulus.shape = GeneratorWidget::Sine;
    stimulus.running = true;
    bool inRange = true;
    // Worked out from the increment, as GeneratorWidget::configureFrequency() does, so that the
    // measurement uses the frequency this increment yields instead of the planned one.
    generatedHertz = Encoding::Generator::outputFrequency(
        Encoding::Generator::phaseIncrement(stimulus.frequency, &inRange));

    // Triggered on the stimulus' rising middle, so that every capture starts alike; the auto
    // trigger takes one even when the stimulus is too small to cross.
    ScopeWidget::Settings acquisition = userScope;
    acquisition.sampleRate = float(plan.requestedSampleRate);
    acquisition.bufferSize = float(plan.bufferSize);
    acquisition.channelMask = mask;
    acquisition.triggerChannel = request.referenceChannel;
    // The offset is the sine's lowest level and the amplitude its full height, so the middle lies
    // half an amplitude higher: offset 50 and amplitude 40 give 70 %, which is 2.31 V of 3.3 V.
    acquisition.triggerLevel =
        float(Volts *
              (request.offsetPercent + request.amplitudePercent * HalfPercent * PercentToFraction) *
              PercentToFraction);
    acquisition.triggerPosition = 0.0f;
    acquisition.risingEdge = true;
    acquisition.fallingEdge = false;
    acquisition.autoTrigger = true;
    acquisition.single = true;
    acquisition.runState = ScopeWidget::Stopped;
    expectedCaptureMs = plan.captureSeconds * MsPerSecond;

    // Both are set before the settings go out: rateReported() ignores an answer while the phase is
    // Idle, and the flag left from the previous point must not count for this one.
    rateAnswered = false;
    phase = Settling;
    generator->applySettings(stimulus);
    scope->applySettings(acquisition);
    settleTimer.start(int(std::ceil(plan.settleSeconds * MsPerSecond)));
}

void FrequencySweep::rateReported() {
    if (phase != Idle)
        rateAnswered = true;
}

void FrequencySweep::settled() {
    if (phase != Settling)
        return;
    phase = Capturing;
    scope->startAcquisition();
    captureWatchdog.start(int(std::ceil(expectedCaptureMs)) + SilenceMs);
}

void FrequencySweep::takeCapture(DataSet* capture) {
    if (phase != Capturing || !rateAnswered)
        return;
    const double sampleRate = scope->boardSampleRate();
    DataStream* reference = capture->getData(streamOf(request.referenceChannel));
    DataStream* response = capture->getData(streamOf(request.responseChannel));
    // Returning here leaves the phase and the watchdog as they are: a later usable capture can
    // still serve this point, and without one the watchdog ends the sweep.
    if (reference == nullptr || response == nullptr || reference->getType() != DataStream::Double ||
        response->getType() != DataStream::Double || sampleRate <= 0.0)
        return;
    const QVector<double>& in = *reference->getDouble();
    const QVector<double>& out = *response->getDouble();
    const int count = std::min(in.size(), out.size());
    captureWatchdog.stop();
    const ResponsePoint point =
        measureResponse(in.constData(), out.constData(), count, sampleRate, generatedHertz);
    emit pointMeasured(pointIndex, point);
    ++pointIndex;
    if (pointIndex >= planned.size()) {
        finish(Completed);
        return;
    }
    beginPoint();
}

void FrequencySweep::captureOverdue() {
    if (phase == Capturing)
        finish(BoardSilent);
}

void FrequencySweep::stop() {
    if (isRunning())
        finish(Stopped);
}

// The board forgot what ran on it: the windows get back the user's settings, stopped.
void FrequencySweep::boardRestarted() {
    if (!isRunning())
        return;
    // Changed in the saved copies, because finish() applies those, run state included.
    userScope.runState = ScopeWidget::Stopped;
    userGenerator.running = false;
    finish(BoardGone);
}

void FrequencySweep::finish(Outcome outcome) {
    settleTimer.stop();
    captureWatchdog.stop();
    // Idle comes before the settings are restored, so that captures and rate answers that follow
    // are ignored here. The signal goes out last, when isRunning() is already false and a listener
    // can start another sweep.
    phase = Idle;
    lastElapsedMs = clock.elapsed();
    scope->lockControls(false);
    generator->lockControls(false);
    scope->applySettings(userScope);
    generator->applySettings(userGenerator);
    emit finished(outcome);
}
