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

// The converters reach about 5 MSa/s; the slowest rate is one sample a second.
constexpr quint32 MinimumDivisor = 14;
constexpr quint32 MaximumDivisor = BoardHardware::TimerClockHertz;
constexpr quint32 DefaultDivisor = BoardHardware::TimerClockHertz / 1000;

// In auto mode the board waits this long for a trigger event once the samples before the
// trigger position are taken, and then sends what it sees.
constexpr double AutoTriggerTimeout = 0.1;

// Around a crossing of the signal the samples, noise and all, are searched this far either way
// for the step across the level that the converter really saw.
constexpr qint64 NoiseWindow = 8;
// Aliased signals may cross the level between samples without the samples showing it, and a
// random signal or a settling one has no crossing table to point at places to look: either way
// samples are searched, this many per call at most, before the search resumes at the next call.
constexpr qint64 ScanLimit = 65536;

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
      edges(CrossingTable::Rising), bufferSize(DefaultBufferSize) {
    for (PastSignal& pastSignal : past)
        pastSignal.until = -std::numeric_limits<double>::infinity();
}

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
    levelCode = code & Frame::Low16Bits;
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

void SimulatedScope::inputChanging(int input, double time) {
    PastSignal& pastSignal = past[size_t(input)];
    // Of several changes at one time, the signal before the first is the one the samples saw.
    if (time <= pastSignal.until)
        return;
    pastSignal.signal = *inputs[size_t(input)];
    pastSignal.until = time;
}

void SimulatedScope::connectInput(int input, const BoardSignal* signal, double time) {
    inputChanging(input, time);
    inputs[size_t(input)] = signal;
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
        const PastSignal& pastSignal = past[size_t(input)];
        const int before =
            pastSignal.until <= start
                ? 0
                : int(qMin<qint64>(firstSampleFrom(pastSignal.until) - firstSample, samples));
        unsigned char* dest = frames + place * AnalogSampleBytes;
        const quint64 key = noiseKeys[size_t(input)];
        pastSignal.signal.fillCodes(start, interval, before, dest, frameBytes, key, firstSample);
        inputs[size_t(input)]->fillCodes(sampleTime(firstSample + before), interval,
                                         samples - before, dest + before * frameBytes, frameBytes,
                                         key, firstSample + before);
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
    const Bounds bounds{autoTrigger ? qMin(lastSample, autoDeadline) : lastSample, lastSample};
    if (scanFrom <= bounds.to) {
        const Search search = findTrigger(scanFrom, bounds);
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
// sees them. A change of the input's signal splits the search at the change, whose step is a
// place to look too.
SimulatedScope::Search SimulatedScope::findTrigger(qint64 from, const Bounds& bounds) {
    const int input = triggerInput();
    const qint64 change = firstSampleFrom(past[size_t(input)].until);
    qint64 start = from;
    if (change > start) {
        const qint64 end = qMin(bounds.to, change - 1);
        const Search before =
            searchSignal(past[size_t(input)].signal, pastCrossings, input, start, end, bounds);
        if (before.found || before.searchedThrough < end || end == bounds.to)
            return before;
        start = change;
    }
    if (start == change) {
        const qint64 windowEnd = change + NoiseWindow;
        if (mustWait(windowEnd, bounds))
            return {false, 0, change - 1};
        const Search step = scanSamples(input, change, qMin(windowEnd, bounds.to));
        if (step.found)
            return step;
    }
    return searchSignal(*inputs[size_t(input)], crossings, input, start, bounds.to, bounds);
}

// Looks for the trigger among the crossings of one signal that lie between from and end.
SimulatedScope::Search SimulatedScope::searchSignal(const BoardSignal& signal, CrossingTable& table,
                                                    int input, qint64 from, qint64 end,
                                                    const Bounds& bounds) {
    if (signal.isRandom() || signal.isFiltered())
        return scanSamples(input, from, end);
    table.update(signal, thresholdVolts(), int(edges));
    double after = sampleTime(from - 1);
    qint64 searched = from - 1;
    qint64 budget = ScanLimit;
    while (budget > 0) {
        const double crossing = table.nextAfter(after);
        if (!std::isfinite(crossing))
            return {false, 0, end};
        const qint64 candidate = firstSampleFrom(crossing);
        const qint64 first = qMax(searched + 1, candidate - NoiseWindow);
        if (first > end)
            return {false, 0, end};
        const qint64 windowEnd = candidate + NoiseWindow;
        if (mustWait(windowEnd, bounds))
            return {false, 0, first - 1};
        const Search search = scanSamples(input, first, qMin(windowEnd, bounds.to));
        if (search.found)
            return search;
        budget -= search.searchedThrough - first + 1;
        searched = search.searchedThrough;
        // A signal far faster than the sampling crosses the level many times per sample; the
        // crossings up to this candidate's sample have their samples searched already, and
        // searching them again would let the search fall behind the samples taken.
        after = qMax(crossing, sampleTime(candidate));
    }
    return {false, 0, searched};
}

// A window that reaches past the samples taken so far is searched once they are taken; one cut
// short by the auto trigger's deadline is searched as far as it goes.
bool SimulatedScope::mustWait(qint64 windowEnd, const Bounds& bounds) {
    return windowEnd > bounds.to && bounds.to == bounds.last;
}

SimulatedScope::Search SimulatedScope::scanSamples(int input, qint64 from, qint64 to) const {
    const qint64 last = qMin(to, from + ScanLimit - 1);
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

qint64 SimulatedScope::firstSampleFrom(double time) const {
    if (!std::isfinite(time))
        return time < 0.0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    qint64 sample = qint64(std::ceil((time - armTime) * sampleRate()));
    // Rounding must not put a sample on the wrong side of the time.
    while (sampleTime(sample - 1) >= time)
        --sample;
    while (sampleTime(sample) < time)
        ++sample;
    return sample;
}

const BoardSignal& SimulatedScope::signalAt(int input, double time) const {
    const PastSignal& pastSignal = past[size_t(input)];
    return time < pastSignal.until ? pastSignal.signal : *inputs[size_t(input)];
}

int SimulatedScope::codeAt(int input, qint64 sample) const {
    const double time = sampleTime(sample);
    return signalAt(input, time).codeAt(time, noiseKeys[size_t(input)], sample);
}

bool SimulatedScope::triggersAt(int input, qint64 sample) const {
    const bool wasAbove = codeAt(input, sample - 1) > int(levelCode);
    const bool isAbove = codeAt(input, sample) > int(levelCode);
    return ((edges & CrossingTable::Rising) && !wasAbove && isAbove) ||
           ((edges & CrossingTable::Falling) && wasAbove && !isAbove);
}
