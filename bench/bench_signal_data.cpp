// Capture decoding and spectrum computation, each next to the floor it is measured against, in
// every instruction set form of their loops that the processor runs; and the oscilloscope's
// automatic measurements against the decoding of the capture they measure.

#include "BenchmarkMain.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "InstructionSet.h"
#include "Protocol.h"
#include "SignalMeasurement.h"
#include "SpectralAnalysis.h"
#include "VectorKernel.h"
#include "WaveformMeasurement.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int CaptureChannels = 4;
constexpr int CaptureSamples = 16384;
constexpr int CodeCount = CaptureChannels * CaptureSamples;
constexpr int SpectrumSize = 65536;
constexpr int MeasuredSamples = 4096;
// About ten periods of a sine in the measured capture, the first channel's signal.
constexpr double MeasuredPeriod = 409.6 / 1.07;
constexpr double MeasuredRate = 1e6;

// A payload of one analog buffer with interleaved channels, code(frame, channel) each.
template <typename Code>
std::unique_ptr<BinaryTransfer> analogTransfer(int channels, int samples, Code code) {
    std::vector<unsigned char> payload{1, static_cast<unsigned char>((channels << 4) | 0x08)};
    for (int frame = 0; frame < samples; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const int value = code(frame, channel);
            payload.push_back(static_cast<unsigned char>(value & 0xFF));
            payload.push_back(static_cast<unsigned char>(value >> 8));
        }
    }
    auto transfer = std::make_unique<BinaryTransfer>(1);
    transfer->allocate(static_cast<int>(payload.size()));
    transfer->write(payload.data(), static_cast<int>(payload.size()));
    return transfer;
}

int distinctCode(int frame, int channel) {
    return (frame * 7 + channel * 1000) % 4096;
}

std::unique_ptr<BinaryTransfer> analogCapture(int channels) {
    return analogTransfer(channels, CaptureSamples, distinctCode);
}

// Four channels of 4096 samples: a sine with converter noise on the first, other codes on the
// rest, as the oscilloscope decodes and then measures them.
std::unique_ptr<BinaryTransfer> measuredCapture() {
    return analogTransfer(CaptureChannels, MeasuredSamples, [](int frame, int channel) {
        if (channel != 0) {
            return distinctCode(frame, channel);
        }
        const double sine = 2048.0 + 1200.0 * std::sin(2.0 * M_PI * frame / MeasuredPeriod);
        return int(sine) + (frame * 7919) % 7 - 3;
    });
}

// The measured capture, decoded once as the oscilloscope decodes it.
struct DecodedCapture {
    DecodedCapture() : transfer(measuredCapture()), set(CaptureChannels, MeasuredRate * 0.001) {
        set.setTrigger(0.5, 1.5);
        set.dataInput(transfer.get(), &converter);
    }
    const QVector<double>& firstChannel() { return *set.getData(0)->getDouble(); }

    std::unique_ptr<BinaryTransfer> transfer;
    DataConverter converter{0, 4096, 0.0f, 3.3f};
    DataSet set;
};

void DataSetInputFourBy4096(benchmark::State& state, InstructionSet::Level form) {
    InstructionSet::activate(form);
    DecodedCapture capture;
    for (auto _ : state) {
        benchmark::DoNotOptimize(capture.set.dataInput(capture.transfer.get(), &capture.converter));
        benchmark::ClobberMemory();
    }
}

// Frequency, period, peak-to-peak and RMS of the first channel, from the statistics that the
// oscilloscope computes anyway; nearly all of it is the search for the crossings.
void WaveformMeasurementOf4096(benchmark::State& state, InstructionSet::Level form) {
    InstructionSet::activate(form);
    DecodedCapture capture;
    const QVector<double>& samples = capture.firstChannel();
    SignalMeasurement statistics;
    statistics.input(&samples);
    WaveformMeasurement measurement;
    for (auto _ : state) {
        measurement.input(samples.constData(), samples.size(), statistics, 0.0, MeasuredRate);
        benchmark::DoNotOptimize(measurement.frequency);
        benchmark::ClobberMemory();
    }
    if (!measurement.hasFrequency()) {
        state.SkipWithError("the benchmark's sine has no frequency");
    }
}

// Vectors of 64-bit words as wide as each instruction set form's registers.
typedef std::uint64_t BaselineWords __attribute__((vector_size(16)));
typedef std::uint64_t Avx2Words __attribute__((vector_size(32)));
typedef std::uint64_t Avx512Words __attribute__((vector_size(64)));

// One read of every sample of the channel and nothing else: the least that any search through
// it costs, in the same instruction set form. The samples are taken a register at a time into
// four accumulators, so that only the loads set the pace.
template <typename Words> struct ReadEverySample {
    static constexpr int WordsPerVector = sizeof(Words) / sizeof(std::uint64_t);
    static constexpr int Accumulators = 4;
    static constexpr int Step = Accumulators * WordsPerVector;

    VECTOR_KERNEL void run(const double* samples, int count, std::uint64_t* bits) {
        Words all[Accumulators] = {};
        for (int i = 0; i + Step <= count; i += Step) {
            for (int a = 0; a < Accumulators; ++a) {
                Words words;
                std::memcpy(&words, samples + i + WordsPerVector * a, sizeof words);
                all[a] |= words;
            }
        }
        const Words merged = all[0] | all[1] | all[2] | all[3];
        std::uint64_t result = 0;
        for (int word = 0; word < WordsPerVector; ++word) {
            result |= merged[word];
        }
        *bits = result;
    }
};

void readEverySample(const double* samples, int count, std::uint64_t* bits) {
    switch (InstructionSet::active()) {
    case InstructionSet::Avx512:
        runVectorised<ReadEverySample<Avx512Words>>(samples, count, bits);
        return;
    case InstructionSet::Avx2:
        runVectorised<ReadEverySample<Avx2Words>>(samples, count, bits);
        return;
    case InstructionSet::Baseline:
        break;
    }
    runVectorised<ReadEverySample<BaselineWords>>(samples, count, bits);
}

void ReadingOf4096(benchmark::State& state, InstructionSet::Level form) {
    InstructionSet::activate(form);
    DecodedCapture capture;
    const QVector<double>& samples = capture.firstChannel();
    std::uint64_t bits = 0;
    for (auto _ : state) {
        readEverySample(samples.constData(), samples.size(), &bits);
        benchmark::DoNotOptimize(bits);
        benchmark::ClobberMemory();
    }
}

// The statistics of the same channel, for comparison: they run on every capture already.
void SignalMeasurementOf4096(benchmark::State& state) {
    DecodedCapture capture;
    const QVector<double>& samples = capture.firstChannel();
    SignalMeasurement statistics;
    for (auto _ : state) {
        statistics.input(&samples);
        benchmark::DoNotOptimize(statistics.noise);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SignalMeasurementOf4096);

// Items are samples: a three-channel capture (6-byte frames) should cost what a four-channel
// one (8-byte frames) does per sample.
void DataSetInputChannels(benchmark::State& state, int channels, InstructionSet::Level form) {
    InstructionSet::activate(form);
    auto transfer = analogCapture(channels);
    DataConverter converter(0, 4096, 0.0f, 3.3f);
    DataSet set(CaptureChannels, 1.0);
    set.setTrigger(0.5, 1.5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.dataInput(transfer.get(), &converter));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * channels * CaptureSamples);
}

// The decoding alone, every channel's codes to volts as the data set does it, per sample. The
// data set's figure above also holds the capture's time axis, which is one per frame whatever the
// channels, so three channels share it among fewer samples than four do.
void DecodeChannels(benchmark::State& state, int channels, InstructionSet::Level form) {
    InstructionSet::activate(form);
    auto transfer = analogCapture(channels);
    DataConverter converter(0, 4096, 0.0f, 3.3f);
    QVector<double> out;
    // Behind the buffer count and its one descriptor, the frames.
    constexpr int HeaderBytes = 2;
    constexpr int CodeBytes = 2;
    const unsigned char* frames = transfer->getData() + HeaderBytes;
    const int bytes = transfer->getSize() - HeaderBytes;
    for (auto _ : state) {
        for (int channel = 0; channel < channels; ++channel) {
            const int skipped = channel * CodeBytes;
            converter.fromDevice16BitStream(&out, frames + skipped, bytes - skipped,
                                            channels * CodeBytes, 0.0);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * channels * CaptureSamples);
}

// The floor: the same number of contiguous 16-bit codes to doubles, one multiply each.
void PlainCodesToDoubles(benchmark::State& state) {
    std::vector<std::uint16_t> codes(CodeCount);
    for (int i = 0; i < CodeCount; ++i) {
        codes[i] = static_cast<std::uint16_t>(i % 4096);
    }
    std::vector<double> volts(CodeCount);
    const double scale = 3.3 / 4096.0;
    for (auto _ : state) {
        const std::uint16_t* in = codes.data();
        double* out = volts.data();
        for (int i = 0; i < CodeCount; ++i) {
            out[i] = in[i] * scale;
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * CodeCount);
}
BENCHMARK(PlainCodesToDoubles);

std::vector<double> spectrumInput() {
    std::vector<double> values(SpectrumSize);
    for (int i = 0; i < SpectrumSize; ++i) {
        values[i] = 1.65 + std::sin(0.01 * i) + 0.1 * std::cos(1.3 * i);
    }
    return values;
}

void SpectrumComputeHamming(benchmark::State& state, InstructionSet::Level form) {
    InstructionSet::activate(form);
    const std::vector<double> values = spectrumInput();
    SpectralAnalysis analysis(SpectrumSize);
    for (auto _ : state) {
        benchmark::DoNotOptimize(analysis.compute(values.data(), SpectrumSize, 1.65));
        benchmark::ClobberMemory();
    }
}

// The floor: the plan that the spectrum executes, FFTW's real-input transform of the same
// length, on the same samples less their offset.
void FftwPlanAlone(benchmark::State& state) {
    const std::vector<double> values = spectrumInput();
    double* input = fftw_alloc_real(SpectrumSize);
    fftw_complex* buffer = fftw_alloc_complex(SpectrumSize / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(SpectrumSize, input, buffer, FFTW_ESTIMATE);
    for (int i = 0; i < SpectrumSize; ++i) {
        input[i] = values[static_cast<size_t>(i)] - 1.65;
    }
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(buffer);
    fftw_free(input);
}
BENCHMARK(FftwPlanAlone)->Unit(benchmark::kMicrosecond);

void registerEveryForm() {
    for (InstructionSet::Level form :
         {InstructionSet::Baseline, InstructionSet::Avx2, InstructionSet::Avx512}) {
        if (!InstructionSet::available(form)) {
            continue;
        }
        const std::string suffix = std::string("/") + InstructionSet::name(form);
        benchmark::RegisterBenchmark(("DataSetInputFourChannels" + suffix).c_str(),
                                     DataSetInputChannels, CaptureChannels, form);
        benchmark::RegisterBenchmark(("DataSetInputThreeChannels" + suffix).c_str(),
                                     DataSetInputChannels, CaptureChannels - 1, form);
        benchmark::RegisterBenchmark(("DecodeFourChannels" + suffix).c_str(), DecodeChannels,
                                     CaptureChannels, form);
        benchmark::RegisterBenchmark(("DecodeThreeChannels" + suffix).c_str(), DecodeChannels,
                                     CaptureChannels - 1, form);
        benchmark::RegisterBenchmark(("DataSetInputFourBy4096" + suffix).c_str(),
                                     DataSetInputFourBy4096, form);
        benchmark::RegisterBenchmark(("WaveformMeasurementOf4096" + suffix).c_str(),
                                     WaveformMeasurementOf4096, form);
        benchmark::RegisterBenchmark(("ReadingOf4096" + suffix).c_str(), ReadingOf4096, form);
        benchmark::RegisterBenchmark(("SpectrumComputeHamming" + suffix).c_str(),
                                     SpectrumComputeHamming, form)
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    registerEveryForm();
    return runChosenBenchmarks(argc, argv);
}
