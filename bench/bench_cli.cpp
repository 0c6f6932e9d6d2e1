// The command line keeping up with the board: kelvra-cli runs as a user starts it, against the
// simulated board served on a pseudo-terminal at full link speed, for a whole scope run of
// --count captures with its JSON lines on standard output. Beside it, in the same invocation,
// the floor: the core's work on the same captures in this process (the protocol parsing the
// recorded byte stream, the capture decoded into volts and its statistics measured), with no
// process, port or output. Reported:
//   captures_per_s   captures the command line took, per second of its run
//   cli_us           the command line's CPU time per capture (its start and the board's
//                    identification included)
//   cli_core         its share of one core over the run
//   floor_us         the core's CPU time per capture
//   ratio            cli_us / floor_us
//   lost             captures the board dropped because the host did not read them in time

#include "BenchmarkMain.h"
#include "CommandEncoding.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "DataStream.h"
#include "LinkSpeed.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "PseudoTerminalBoard.h"
#include "SignalMeasurement.h"
#include "SimulatedBoard.h"
#include "SteppedBoardClock.h"
#include "WaveformMeasurement.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <csignal>
#include <ctime>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr int Captures = 1000;
// Triggers come far faster than the link carries captures: the link sets the pace.
const QStringList GeneratorOptions = {"--frequency", "10k"};
const QStringList ScopeOptions = {"--channels", "1",    "--rate",  "1M",   "--samples", "1024",
                                  "--mode",     "auto", "--count", "1000", "--json"};
constexpr double SampleRate = 1e6;
constexpr int Samples = 1024;
constexpr int RunLimitMs = 120000;
constexpr qint64 StepMicroseconds = 100;
constexpr int ReadBufferSize = 65536;
constexpr double MicrosecondsPerSecond = 1e6;

// A recorded stream that the protocol reads; what it writes back (its queries) goes nowhere.
class RecordedStream : public QBuffer {
public:
    explicit RecordedStream(QByteArray* bytes) : QBuffer(bytes) { open(QIODevice::ReadWrite); }

protected:
    qint64 writeData(const char*, qint64 length) override { return length; }
};

double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The command frames of the run, as the command line sends them.
QByteArray scopeCommands() {
    QBuffer frames;
    frames.open(QIODevice::WriteOnly);
    Protocol protocol(ReadBufferSize);
    protocol.setDevice(&frames);
    DataConverter converter(0, Encoding::Analog::FullScaleCode, 0.0f,
                            float(Encoding::Analog::NominalVolts));
    const int id = FunctionId::Scope;
    bool inRange = true;
    protocol.command(Command::Scope::TriggerLevel, id, converter.toDevice(1.5f));
    protocol.command(Command::Scope::SampleRate, id,
                     DataConverter::convertSampleRate(float(SampleRate)));
    protocol.command(Command::Scope::Channels, id, 1);
    protocol.command(Command::Scope::BufferSize, id, Samples);
    protocol.command(Command::Scope::TriggerMode, id, 2);
    protocol.command(Command::Scope::Run, id, Command::RunValue::Start);
    protocol.command(Command::Generator::PhaseIncrement, FunctionId::Generator,
                     Encoding::Generator::phaseIncrement(1e4f, &inRange));
    protocol.setDevice(nullptr);
    return frames.data();
}

// The bytes that a board sends for a run of captures, by a board whose clock moves on command.
QByteArray recordedCaptures(int captures) {
    SteppedBoardClock clock;
    SimulatedBoard board(clock, SimulatedBoard::DefaultSeed, LinkSpeed::Full);
    const QByteArray commands = scopeCommands();
    board.receive(commands.constData(), commands.size());
    QByteArray stream;
    Protocol counter(ReadBufferSize);
    int seen = 0;
    QObject::connect(&counter, &Protocol::binaryReceived, [&] {
        if (counter.popTransfer(FunctionId::Scope) != nullptr)
            ++seen;
    });
    RecordedStream device(&stream);
    counter.setDevice(&device);
    QByteArray chunk(ReadBufferSize, Qt::Uninitialized);
    while (seen < captures) {
        clock.advance(StepMicroseconds);
        const qint64 size = board.read(chunk.data(), chunk.size());
        const qint64 at = device.pos();
        stream.append(chunk.constData(), int(size));
        device.seek(at);
        counter.processData();
    }
    counter.setDevice(nullptr);
    return stream;
}

// The core's work on every capture of the stream, as the command line does it.
double floorSeconds(QByteArray stream, int* captures) {
    Protocol protocol(ReadBufferSize);
    DataConverter converter(0, Encoding::Analog::FullScaleCode, 0.0f,
                            float(Encoding::Analog::NominalVolts));
    DataSet set(2, SampleRate * 0.001);
    set.setMaximumStreams(4);
    SignalMeasurement measurement;
    WaveformMeasurement waveform;
    waveform.setMinimumSwing(converter.getDestMax() * 0.01);
    double checksum = 0.0;
    *captures = 0;
    QObject::connect(&protocol, &Protocol::binaryReceived, [&] {
        BinaryTransfer* transfer = protocol.popTransfer(FunctionId::Scope);
        if (transfer == nullptr)
            return;
        set.setTrigger(0.15, 1.5);
        set.dataInput(transfer, &converter);
        DataStream* first = set.getData(0);
        if (!set.lastInputAccepted() || first == nullptr || first->getDouble() == nullptr)
            return;
        const QVector<double>& samples = *first->getDouble();
        measurement.input(&samples);
        waveform.input(samples.constData(), samples.size(), measurement, first->getOffset(),
                       SampleRate);
        checksum += measurement.average + waveform.rms;
        ++*captures;
    });
    RecordedStream device(&stream);
    const double start = threadCpuSeconds();
    protocol.setDevice(&device);
    while (device.bytesAvailable() > 0)
        protocol.processData();
    const double used = threadCpuSeconds() - start;
    benchmark::DoNotOptimize(checksum);
    protocol.setDevice(nullptr);
    return used;
}

void BM_CliScope(benchmark::State& state) {
    PseudoTerminalBoard terminal(SimulatedBoard::DefaultSeed, LinkSpeed::Full);
    if (!terminal.open()) {
        state.SkipWithError(qPrintable(terminal.errorString()));
        return;
    }
    int floorCaptures = 0;
    const double floor = floorSeconds(recordedCaptures(Captures), &floorCaptures);
    for (auto _ : state) {
        volatile std::sig_atomic_t stopServing = 0;
        std::thread serving([&] { terminal.serve(stopServing); });
        QProcess generator;
        generator.start(QStringLiteral(KELVRA_CLI_PROGRAM),
                        QStringList{"generator", terminal.slavePath()} + GeneratorOptions);
        generator.waitForFinished(RunLimitMs);
        const quint64 lostBefore = terminal.lostCaptures();
        QProcess cli;
        cli.setStandardOutputFile(QProcess::nullDevice());
        const double cpuBefore = childrenCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        cli.start(QStringLiteral(KELVRA_CLI_PROGRAM),
                  QStringList{"scope", terminal.slavePath()} + ScopeOptions);
        const bool finished = cli.waitForFinished(RunLimitMs);
        const double seconds = wall.nsecsElapsed() * 1e-9;
        const double cpu = childrenCpuSeconds() - cpuBefore;
        stopServing = 1;
        serving.join();
        if (!finished || cli.exitCode() != 0) {
            state.SkipWithError(cli.readAllStandardError().constData());
            return;
        }
        state.SetIterationTime(seconds);
        const double cliPerCapture = cpu / Captures * MicrosecondsPerSecond;
        const double floorPerCapture = floor / floorCaptures * MicrosecondsPerSecond;
        state.counters["captures_per_s"] = Captures / seconds;
        state.counters["cli_us"] = cliPerCapture;
        state.counters["cli_core"] = cpu / seconds;
        state.counters["floor_us"] = floorPerCapture;
        state.counters["ratio"] = cliPerCapture / floorPerCapture;
        state.counters["lost"] = double(terminal.lostCaptures() - lostBefore);
    }
}

} // namespace

// The goal: every capture of a run at full link speed taken, on a small share of one core.
BENCHMARK(BM_CliScope)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runChosenBenchmarks(argc, argv);
}
