#include "SimulatedBoard.h"
#include "SteppedBoardClock.h"

#include <benchmark/benchmark.h>

#include <vector>

// What the simulated board costs the viewer that runs it in-process: the work to produce one
// oscilloscope capture at the fastest sample rate, where captures follow each other as fast as
// the link carries them (a 32 kB capture every 33 ms). The board's own budget is that time; the
// figures below are a small fraction of it.

namespace {

constexpr quint64 Seed = 1;
constexpr int ReadChunk = 1 << 16;
// Long enough for any capture of these benchmarks to be taken and to cross the link.
constexpr qint64 CaptureCycleMicroseconds = 40000;

void command(SimulatedBoard& board, char code, int function, quint32 value) {
    const char frame[] = {char(Frame::ReplyStart),
                          char(value & 0xFF),
                          char((value >> 8) & 0xFF),
                          char((value >> 16) & 0xFF),
                          char(value >> 24),
                          code,
                          char(function)};
    board.receive(frame, sizeof frame);
}

// The generator's shape on channel 1: 0 sine, 3 noise, or -1 for the generator stopped (a
// constant); channels 2 to 4 carry the PWM output, the mains hum and the ramp.
void runCaptures(benchmark::State& state, int generatorShape, quint32 channelMask,
                 quint32 bufferSize) {
    SteppedBoardClock clock;
    SimulatedBoard board(clock, Seed);
    if (generatorShape >= 0) {
        command(board, 'P', FunctionId::Generator, quint32(generatorShape));
        command(board, 'R', FunctionId::Generator, 429496730); // 100 kHz
        command(board, 'S', FunctionId::Generator, 1);
    } else {
        command(board, 'S', FunctionId::Generator, 0);
    }
    command(board, 'F', FunctionId::PWM, 0x4014); // 20 kHz
    command(board, 'S', FunctionId::PWM, 1);
    command(board, 'F', FunctionId::Scope, 0x8005); // the fastest rate the board reaches
    command(board, 'C', FunctionId::Scope, channelMask);
    command(board, 'B', FunctionId::Scope, bufferSize);
    command(board, 'M', FunctionId::Scope, 2);
    command(board, 'S', FunctionId::Scope, 1);
    std::vector<char> received(ReadChunk);
    qint64 bytes = 0;
    for (auto _ : state) {
        clock.advance(CaptureCycleMicroseconds);
        qint64 count;
        while ((count = board.read(received.data(), ReadChunk)) > 0)
            bytes += count;
        benchmark::DoNotOptimize(received.data());
    }
    state.SetBytesProcessed(bytes);
}

void BM_FourChannelsSine(benchmark::State& state) {
    runCaptures(state, 0, 0xF, 16384);
}
BENCHMARK(BM_FourChannelsSine);

void BM_FourChannelsNoise(benchmark::State& state) {
    runCaptures(state, 3, 0xF, 16384);
}
BENCHMARK(BM_FourChannelsNoise);

void BM_OneChannelSine(benchmark::State& state) {
    runCaptures(state, 0, 0x1, 16384);
}
BENCHMARK(BM_OneChannelSine);

void BM_OneChannelMains(benchmark::State& state) {
    runCaptures(state, -1, 0x4, 16384);
}
BENCHMARK(BM_OneChannelMains);

void BM_OneChannelConstant(benchmark::State& state) {
    runCaptures(state, -1, 0x1, 16384);
}
BENCHMARK(BM_OneChannelConstant);

} // namespace

BENCHMARK_MAIN();
