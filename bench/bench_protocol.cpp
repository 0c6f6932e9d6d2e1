#include "Protocol.h"

#include <QIODevice>
#include <QObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The parser against plain memcpy on the same bytes: the board streaming 16 KiB oscilloscope
// captures, each followed by the replies that the oscilloscope also sends.

namespace {

constexpr int CaptureSize = 16 * 1024;
constexpr int CapturesPerStream = 4;
constexpr int ReadBufferSize = 1024;

void appendCapture(std::vector<unsigned char>& stream, unsigned seed) {
    stream.push_back(Frame::TransferStart);
    stream.push_back(FunctionId::Scope);
    stream.push_back(CaptureSize & 0xFF);
    stream.push_back(CaptureSize >> 8);
    // Pseudo-random payload: every byte value, frame start bytes included.
    for (int i = 0; i < CaptureSize; ++i) {
        seed = seed * 1664525u + 1013904223u;
        stream.push_back(static_cast<unsigned char>(seed >> 24));
    }
}

void appendReply(std::vector<unsigned char>& stream, unsigned char code, quint32 value) {
    stream.push_back(Frame::ReplyStart);
    for (int shift = 0; shift < 32; shift += 8)
        stream.push_back(static_cast<unsigned char>(value >> shift));
    stream.push_back(code);
    stream.push_back(FunctionId::Scope);
}

// Starts and ends between frames, so it can be parsed again and again.
const std::vector<unsigned char>& captureStream() {
    static const std::vector<unsigned char> stream = [] {
        std::vector<unsigned char> bytes;
        for (unsigned i = 0; i < CapturesPerStream; ++i) {
            appendCapture(bytes, i + 1);
            appendReply(bytes, Reply::Scope::BaseFrequency, 72000000);
            appendReply(bytes, Reply::Scope::Divisor, 0xFEFF0102);
        }
        return bytes;
    }();
    return stream;
}

// Stands in for the serial port: its read is a memcpy from the recorded stream.
class ReplayDevice : public QIODevice {
public:
    explicit ReplayDevice(const std::vector<unsigned char>& recorded) : stream(recorded) {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    void rewind() { position = 0; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return qint64(stream.size() - position) + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const size_t count = std::min(size_t(maxSize), stream.size() - position);
        std::memcpy(data, stream.data() + position, count);
        position += count;
        return qint64(count);
    }
    // The identification queries are sent here; nobody answers them.
    qint64 writeData(const char*, qint64 maxSize) override { return maxSize; }

private:
    const std::vector<unsigned char>& stream;
    size_t position = 0;
};

// Consumes what the parser announces the way the instrument windows do, when the benchmark's
// argument asks for listeners; without them the signals cost only Qt's check for receivers.
void connectConsumers(Protocol& protocol, benchmark::State& state) {
    if (state.range(0) == 0)
        return;
    QObject::connect(&protocol, &Protocol::binaryReceived, [&protocol] {
        benchmark::DoNotOptimize(protocol.popTransfer(FunctionId::Scope)->getData());
    });
    QObject::connect(&protocol, &Protocol::commandReceived,
                     [&protocol] { benchmark::DoNotOptimize(protocol.getLastCommand()->value); });
}

void setThroughput(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(captureStream().size()));
}

// processChunk alone. The read buffer is as large as the whole stream and filled once through
// processData; every iteration then parses those same bytes again.
void ParseChunk(benchmark::State& state) {
    const std::vector<unsigned char>& stream = captureStream();
    const int length = int(stream.size());
    Protocol protocol(length);
    ReplayDevice device(stream);
    protocol.setDevice(&device);
    connectConsumers(protocol, state);
    protocol.processData();
    for (auto _ : state)
        protocol.processChunk(length);
    setThroughput(state);
}

void CopyOnce(benchmark::State& state) {
    const std::vector<unsigned char>& stream = captureStream();
    std::vector<unsigned char> destination(stream.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), stream.data(), stream.size());
        benchmark::ClobberMemory();
    }
    setThroughput(state);
}

// The way the program reads: processData with the 1024-byte read buffer, from a device whose
// read is a memcpy. Its plain counterpart copies the same bytes twice through a 1024-byte
// bounce buffer.
void ReadAndParse(benchmark::State& state) {
    const std::vector<unsigned char>& stream = captureStream();
    Protocol protocol(ReadBufferSize);
    ReplayDevice device(stream);
    protocol.setDevice(&device);
    connectConsumers(protocol, state);
    for (auto _ : state) {
        device.rewind();
        protocol.processData();
    }
    setThroughput(state);
}

void CopyTwice(benchmark::State& state) {
    const std::vector<unsigned char>& stream = captureStream();
    std::vector<unsigned char> bounce(ReadBufferSize);
    std::vector<unsigned char> destination(stream.size());
    for (auto _ : state) {
        for (size_t offset = 0; offset < stream.size(); offset += ReadBufferSize) {
            const size_t count = std::min(size_t(ReadBufferSize), stream.size() - offset);
            std::memcpy(bounce.data(), stream.data() + offset, count);
            benchmark::ClobberMemory();
            std::memcpy(destination.data() + offset, bounce.data(), count);
        }
        benchmark::ClobberMemory();
    }
    setThroughput(state);
}

} // namespace

BENCHMARK(CopyOnce);
BENCHMARK(ParseChunk)->ArgName("listeners")->Arg(0)->Arg(1);
BENCHMARK(CopyTwice);
BENCHMARK(ReadAndParse)->ArgName("listeners")->Arg(0)->Arg(1);

namespace {

// Prints, after the table, each parser's throughput as a share of its memcpy counterpart's
// (medians when repetitions are asked for).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (rate != run.counters.end() && (median || run.run_type == Run::RT_Iteration))
                throughput[run.run_name.str()] = rate->second.value;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::pair<const char*, const char*> pairs[] = {
            {"ParseChunk/listeners:0", "CopyOnce"},
            {"ParseChunk/listeners:1", "CopyOnce"},
            {"ReadAndParse/listeners:0", "CopyTwice"},
            {"ReadAndParse/listeners:1", "CopyTwice"}};
        for (const auto& [parser, copy] : pairs) {
            const auto parsed = throughput.find(parser);
            const auto copied = throughput.find(copy);
            if (parsed != throughput.end() && copied != throughput.end())
                std::printf("%-26s %.2f of %s\n", parser, parsed->second / copied->second, copy);
        }
    }

private:
    std::map<std::string, double> throughput;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
