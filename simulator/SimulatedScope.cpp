#include "SimulatedScope.h"

#include "BoardHardware.h"
#include "BoardSignal.h"
#include "NoiseSource.h"
#include "ProtocolCodes.h"

#include <QtAlgorithms>

#include <cmath>
#include <limits>

namespace {

// The board's sample memory, shared by the enabled channels.
constexpr int CaptureMemorySamples = 16384;
// A trigger event lies between two samples, so a capture needs at least two.
constexpr int MinimumBufferSize = 2;
constexpr int DefaultBufferSize = 1024;
constexpr quint32 PositionScale = 1000;
constexpr quint32 DefaultPositionTenths = PositionScale / 2;
constexpr quint32 DefaultLevelCode = BoardHardware::CodeSpan / 2;
constexpr quint32 LevelCodeMask = 0xFFFF;

// The converters reach about 5 MSa/s; the slowest rate is one sample a second.
constexpr quint32 MinimumDivisor = 14;
constexpr quint32 MaximumDivisor = BoardHardware::TimerClockHertz;
constexpr quint32 DefaultDivisor = BoardHardware::TimerClockHertz / 1000;

// In auto mode the board waits this long for a trigger event once the samples before the
// trigger position are taken, and then sends what it sees.
constexpr double AutoTriggerTimeout = 0.1;

// Aliased signals may cross the level between samples without the samples showing it; this
// many candidate crossings are checked before the search resumes at the next call.
constexpr int MaximumCandidates = 64;
// Around a crossing of the signal the samples, noise and all, are searched this far either way
// for the step across the level that the converter really saw.
constexpr qint64 NoiseWindow = 8;
// A random signal has no crossing table; its samples are walked, this many per call at most.
constexpr qint64 RandomScanLimit = 65536;

constexpr int CaptureHeaderBytes = 2;
constexpr int AnalogSampleBytes = Payload::Capture::AnalogSampleWidth;
constexpr int AllInputsMask = (1 << SimulatedScope::Inputs) - 1;

quint8 analogDescriptor(int channels) {
    return quint8(channels << Payload::Capture::ChannelsShift |
                  AnalogSampleBytes << Payload::Capture::SampleWidthShift |
                  Payload::Capture::AnalogType);
}

} // namespace

SimulatedScope::SimulatedScope(const InputSignals& inputSignals, NoiseSource& noiseSource)
    : inputs(inputSignals), noise(noiseSource), levelCode(DefaultLevelCode),
      positionTenths(DefaultPositionTenths), timerDivisor(DefaultDivisor),
      edges(CrossingTable::Rising), bufferSize(DefaultBufferSize) {}

void SimulatedScope::setRun(quint32 value, double now) {
    if (value == Command::RunValue::Stop) {
        stop();
        return;
    }
    running = true;
    single = value == Command::RunValue::Single;
    arm(now);
}

void SimulatedScope::setTriggerLevel(quint32 code, double now) {
    levelCode = code & LevelCodeMask;
    restart(now);
}

void SimulatedScope::setTriggerPosition(quint32 tenthsOfPercent, double now) {
    positionTenths = qMin(tenthsOfPercent, PositionScale);
    restart(now);
}

quint32 SimulatedScope::setSampleRate(double hertz, double now) {
    const double wanted =
        hertz > 0.0 ? std::round(BoardHardware::TimerClockHertz / hertz) : double(MaximumDivisor);
    timerDivisor = quint32(qBound(double(MinimumDivisor), wanted, double(MaximumDivisor)));
    restart(now);
    return timerDivisor;
}

void SimulatedScope::setTriggerEdges(quint32 edgeBits, double now) {
    edges = edgeBits & (CrossingTable::Rising | CrossingTable::Falling);
    restart(now);
}

void SimulatedScope::setChannels(quint32 mask, double now) {
    channelMask = mask & AllInputsMask;
    restart(now);
}

void SimulatedScope::setTriggerChannel(quint32 channel, double now) {
    triggerChannel = int(qMin<quint32>(channel, Inputs - 1));
    restart(now);
}

void SimulatedScope::setBufferSize(quint32 samples, double now) {
    bufferSize = int(qBound<quint32>(MinimumBufferSize, samples, CaptureMemorySamples));
    restart(now);
}

void SimulatedScope::setAutoTrigger(bool automatic, double now) {
    autoTrigger = automatic;
    restart(now);
}

void SimulatedScope::stop() {
    running = false;
    triggered = false;
}

double SimulatedScope::sampleRate() const {
    return double(BoardHardware::TimerClockHertz) / timerDivisor;
}

int SimulatedScope::samplesPerChannel() const {
    const int channels = enabledChannels();
    return channels == 0 ? 0 : qMin(bufferSize, CaptureMemorySamples / channels);
}

double SimulatedScope::nextCaptureTime(double now) {
    if (!running || enabledChannels() == 0)
        return std::numeric_limits<double>::infinity();
    if (!triggered)
        searchTrigger(now);
    if (!triggered)
        return std::numeric_limits<double>::infinity();
    const qint64 end = triggerSample - pretriggerSamples() + samplesPerChannel();
    return sampleTime(end);
}

int SimulatedScope::payloadSize() const {
    return CaptureHeaderBytes + enabledChannels() * samplesPerChannel() * AnalogSampleBytes;
}

void SimulatedScope::writeCapture(unsigned char* payload) {
    const int channels = enabledChannels();
    const int samples = samplesPerChannel();
    payload[0] = 1;
    payload[1] = analogDescriptor(channels);
    unsigned char* frames = payload + CaptureHeaderBytes;
    const qint64 firstSample = triggerSample - pretriggerSamples();
    const double start = sampleTime(firstSample);
    const double interval = 1.0 / sampleRate();
    const int frameBytes = channels * AnalogSampleBytes;
    int place = 0;
    for (int input = 0; input < Inputs; ++input) {
        if (!(channelMask & (1u << input)))
            continue;
        inputs[size_t(input)]->fillCodes(start, interval, samples,
                                         frames + place * AnalogSampleBytes, frameBytes,
                                         noiseKeys[size_t(input)], firstSample);
        ++place;
    }
}

void SimulatedScope::rearm(double time) {
    if (single)
        stop();
    else
        arm(time);
}

void SimulatedScope::restart(double now) {
    if (running)
        arm(now);
}

void SimulatedScope::arm(double time) {
    armTime = time;
    triggered = false;
    for (quint64& key : noiseKeys)
        key = noise.nextKey();
    const int pretrigger = pretriggerSamples();
    scanFrom = qMax(pretrigger, 1);
    autoDeadline = scanFrom + qint64(std::ceil(AutoTriggerTimeout * sampleRate()));
}

void SimulatedScope::searchTrigger(double now) {
    const qint64 lastSample = qint64(std::floor((now - armTime) * sampleRate()));
    const qint64 limit = autoTrigger ? qMin(lastSample, autoDeadline) : lastSample;
    if (scanFrom <= limit) {
        const Search search = findTrigger(scanFrom, limit);
        if (search.found) {
            triggered = true;
            triggerSample = search.sample;
            return;
        }
        scanFrom = search.searchedThrough + 1;
    }
    if (autoTrigger && scanFrom > autoDeadline) {
        triggered = true;
        triggerSample = autoDeadline;
    }
}

// The crossings of the signal itself point at the places to look; the trigger event is the
// first step across the level in the samples there, noise and all, as the board's comparator
// sees them.
SimulatedScope::Search SimulatedScope::findTrigger(qint64 from, qint64 to) {
    const int input = triggerInput();
    const BoardSignal& signal = *inputs[size_t(input)];
    if (signal.isRandom())
        return scanSamples(input, from, to);
    crossings.update(signal, thresholdVolts(), int(edges));
    double after = sampleTime(from - 1);
    qint64 searched = from - 1;
    for (int i = 0; i < MaximumCandidates; ++i) {
        const double crossing = crossings.nextAfter(after);
        if (!std::isfinite(crossing))
            return {false, 0, to};
        const qint64 candidate = qint64(std::ceil((crossing - armTime) * sampleRate()));
        const qint64 first = qMax(from, candidate - NoiseWindow);
        if (first > to)
            return {false, 0, to};
        // The window must be complete before it can be searched.
        if (candidate + NoiseWindow > to)
            return {false, 0, first - 1};
        const Search search = scanSamples(input, first, candidate + NoiseWindow);
        if (search.found)
            return search;
        searched = search.searchedThrough;
        after = crossing;
    }
    return {false, 0, searched};
}

SimulatedScope::Search SimulatedScope::scanSamples(int input, qint64 from, qint64 to) const {
    const qint64 last = qMin(to, from + RandomScanLimit - 1);
    for (qint64 sample = from; sample <= last; ++sample) {
        if (triggersAt(input, sample))
            return {true, sample, sample};
    }
    return {false, 0, last};
}

int SimulatedScope::enabledChannels() const {
    return qPopulationCount(channelMask);
}

// A trigger input that is switched off is not sampled; the first enabled one takes its place,
// as the viewer assumes when it corrects the trigger.
int SimulatedScope::triggerInput() const {
    if (channelMask & (1u << triggerChannel))
        return triggerChannel;
    for (int input = 0; input < Inputs; ++input) {
        if (channelMask & (1u << input))
            return input;
    }
    return 0;
}

int SimulatedScope::pretriggerSamples() const {
    return int(qint64(samplesPerChannel()) * positionTenths / PositionScale);
}

// A sample counts as above the level when its code exceeds the level's code: the level the
// viewer asked for lies between that code and the next, as it truncates volts to codes.
double SimulatedScope::thresholdVolts() const {
    return (levelCode + 1) / BoardHardware::CodesPerVolt;
}

double SimulatedScope::sampleTime(qint64 sample) const {
    return armTime + double(sample) / sampleRate();
}

int SimulatedScope::codeAt(int input, qint64 sample) const {
    return inputs[size_t(input)]->codeAt(sampleTime(sample), noiseKeys[size_t(input)], sample);
}

bool SimulatedScope::triggersAt(int input, qint64 sample) const {
    const bool wasAbove = codeAt(input, sample - 1) > int(levelCode);
    const bool isAbove = codeAt(input, sample) > int(levelCode);
    return ((edges & CrossingTable::Rising) && !wasAbove && isAbove) ||
           ((edges & CrossingTable::Falling) && wasAbove && !isAbove);
}
