#include "ScopeAutoset.h"

#include "ButtonShortcut.h"
#include "ChannelControl.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "DataStream.h"
#include "FrequencyControl.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "SliderControl.h"
#include "WaveformMeasurement.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

// The boards' sampling clock, until the board reports its own.
constexpr double TypicalTimerClock = 72e6;
// The board's sample memory, shared by the channels that are on.
constexpr int CaptureMemory = 16384;
constexpr double SecondsToMilliseconds = 1000.0;
// How long a capture may take beyond its samples' time before Auto gives up on it: the board's
// wait for a trigger event in auto mode and the link, with a wide margin.
constexpr int CaptureGraceMs = 3000;
// How long the settings may take to reach the board and be answered: the controls' throttling
// and the link, with a wide margin.
constexpr int SettingsGraceMs = 5000;
constexpr double KilohertzToHertz = 1000.0;

// Sets a value control through its own setter; true when its value moved, and so a setting goes
// out to the board. A control left where it was sends nothing, and nothing is to be waited for.
template <typename Control> bool moves(Control* control, float value) {
    bool moved = false;
    const QMetaObject::Connection watch =
        QObject::connect(control, &Control::valueChanged, [&moved] { moved = true; });
    control->setValue(value);
    QObject::disconnect(watch);
    return moved;
}

} // namespace

ScopeAutoset::ScopeAutoset(Protocol* sharedProtocol, int id, DataSet* scopeData,
                           const DataConverter* scopeConverter, const Controls& windowControls,
                           QWidget* window)
    : QObject(window), protocol(sharedProtocol), functionId(id), dataSet(scopeData),
      converter(scopeConverter), controls(windowControls),
      autoButton(new QPushButton(tr("Auto"), window)), status(new QLabel(window)),
      timerClock(TypicalTimerClock) {
    autoButton->setObjectName("autosetButton");
    autoButton->setToolTip(tr("Auto: find the signal on the trigger channel and set the sample "
                              "rate, buffer and trigger to show a few periods"));
    new ButtonShortcut(ButtonShortcut::Autoset, autoButton, window);
    status->setObjectName("autosetStatus");
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);

    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, &ScopeAutoset::noCapture);
    connect(autoButton, &QPushButton::pressed, this, &ScopeAutoset::run);
    connect(controls.start, &QPushButton::pressed, this, &ScopeAutoset::userPressedStart);
    connect(controls.stop, &QPushButton::pressed, this, &ScopeAutoset::userPressedStop);
    connect(controls.trigger, &SliderControl::valueChangedDelayed, this,
            [this] { controlSent(TriggerLevel); });
    connect(controls.buffer, &SliderControl::valueChangedDelayed, this,
            [this] { controlSent(Buffer); });
    connect(protocol, &Protocol::deviceReconnected, this, &ScopeAutoset::boardRestarted);
    connect(protocol, &Protocol::commandReceived, this, &ScopeAutoset::replyReceived);
}

void ScopeAutoset::run() {
    procedure = std::make_unique<AutosetProcedure>(int(controls.buffer->getValue()), memoryLimit(),
                                                   timerClock);
    finalStart = false;
    hintShown = true;
    status->setText(tr("Auto: looking for a signal…"));
    press(controls.stop);
    apply(procedure->nextCapture(), true, 0.0, false);
}

// Every setting goes through the window's own control; those that send it throttled are waited
// for, so that the board has them all before the start. A search capture is a single one, so
// that the board sends nothing after it that a later step could take for its own.
void ScopeAutoset::apply(const AutosetPlan& plan, bool autoMode, double level, bool setLevel) {
    phase = Phase::Settling;
    pending = 0;
    controls.single->setChecked(!finalStart);
    controls.autoTrigger->setChecked(autoMode);
    if (setLevel) {
        controls.risingEdge->setChecked(true);
        controls.fallingEdge->setChecked(false);
        setTriggerLevel(level);
    }
    setSampleRate(plan.requestedRate);
    setBuffer(plan.bufferSize);
    watchdog.start(SettingsGraceMs);
    startWhenSent();
}

void ScopeAutoset::setTriggerLevel(double level) {
    if (moves(controls.trigger, float(std::clamp(level, 0.0, double(converter->getDestMax())))))
        pending |= TriggerLevel;
}

void ScopeAutoset::setSampleRate(float hz) {
    if (moves(controls.sampleRate, hz))
        pending |= SampleRate;
}

void ScopeAutoset::setBuffer(int samples) {
    if (moves(controls.buffer, float(samples)))
        pending |= Buffer;
}

void ScopeAutoset::controlSent(unsigned int control) {
    if (phase != Phase::Settling || !(pending & control))
        return;
    pending &= ~control;
    startWhenSent();
}

void ScopeAutoset::startWhenSent() {
    if (pending == 0)
        startCapture();
}

void ScopeAutoset::startCapture() {
    press(controls.start);
    if (finalStart) {
        end(AutosetAnalysis::describe(procedure->finding()));
        return;
    }
    phase = Phase::Capturing;
    const AutosetPlan& plan = procedure->nextCapture();
    const double seconds = plan.bufferSize / std::max(plan.boardRate, 1.0);
    watchdog.start(int(seconds * SecondsToMilliseconds) + CaptureGraceMs);
}

void ScopeAutoset::captureShown() {
    if (phase != Phase::Capturing)
        return;
    watchdog.stop();
    DataStream* stream = dataSet->getData(triggerStreamIndex());
    // A digital stream or none has no voltages: the capture tells nothing, like a flat line.
    const QVector<double>* samples = stream != nullptr ? stream->getDouble() : nullptr;
    channelOffset = stream != nullptr ? stream->getOffset() : 0.0;
    const double sampleRate = dataSet->captureSettings().samplingFrequency * KilohertzToHertz;
    const double minimumSwing = converter->getDestMax() * WaveformMeasurement::MinimumSwingOfRange;
    const bool more =
        procedure->take(samples != nullptr ? samples->constData() : nullptr,
                        samples != nullptr ? samples->size() : 0, sampleRate, minimumSwing);
    if (procedure->captures() > AutosetProcedure::MostCaptures) {
        press(controls.stop);
        end(tr("Auto: gave up after %1 captures").arg(procedure->captures()));
        return;
    }
    press(controls.stop);
    if (more) {
        const AutosetFinding& finding = procedure->finding();
        apply(procedure->nextCapture(), true, procedure->triggerLevel() - channelOffset,
              finding.periodic);
        return;
    }
    finish();
}

void ScopeAutoset::finish() {
    finalStart = true;
    const bool periodic = procedure->finding().periodic;
    apply(procedure->result(), !periodic, procedure->triggerLevel() - channelOffset, true);
}

void ScopeAutoset::end(const QString& text) {
    watchdog.stop();
    phase = Phase::Idle;
    pending = 0;
    finalStart = false;
    status->setText(text);
    emit finished(text);
}

void ScopeAutoset::press(QPushButton* button) {
    ownPress = true;
    button->click();
    ownPress = false;
}

void ScopeAutoset::userPressedStart() {
    if (ownPress)
        return;
    if (isRunning()) {
        end(tr("Auto: stopped"));
        return;
    }
    // The first start shows the window's initial settings; Auto is one press away.
    if (!hintShown) {
        hintShown = true;
        status->setText(
            tr("Press Auto (%1) to fit the sample rate and trigger to the signal")
                .arg(QKeySequence(ButtonShortcut::Autoset).toString(QKeySequence::NativeText)));
    }
}

void ScopeAutoset::userPressedStop() {
    if (!ownPress && isRunning())
        end(tr("Auto: stopped"));
}

void ScopeAutoset::boardRestarted() {
    if (isRunning())
        end(tr("Auto: stopped, the board went away or started afresh"));
}

// The board answers a new sample rate with its divisor. The link keeps its order, so once that
// answer is in, every capture taken at the rate before has arrived too: none of them can pass
// for the next step's capture.
void ScopeAutoset::replyReceived() {
    const CommandRecord* reply = protocol->getLastCommand();
    if (reply->functionId != functionId)
        return;
    if (reply->code == Reply::Scope::BaseFrequency && reply->value > 0)
        timerClock = reply->value;
    if (reply->code == Reply::Scope::Divisor)
        controlSent(SampleRate);
}

void ScopeAutoset::noCapture() {
    if (phase == Phase::Idle)
        return;
    press(controls.stop);
    end(phase == Phase::Settling ? tr("Auto: the board did not answer the settings")
                                 : tr("Auto: no capture came from the board"));
}

int ScopeAutoset::memoryLimit() const {
    const int channels = qPopulationCount(controls.channels->getActiveChannelMask());
    return CaptureMemory / std::max(channels, 1);
}

// The board triggers on the trigger channel, or on the first channel that is on when the trigger
// channel is off.
int ScopeAutoset::triggerStreamIndex() const {
    const int triggerChannel = dataSet->captureSettings().triggerChannel + 1;
    for (int stream = 0; stream < dataSet->length(); ++stream) {
        if (dataSet->channelNumber(stream) == triggerChannel)
            return stream;
    }
    return 0;
}
