#include "SpectralAnalysisWidget.h"

#include <QApplication>
#include <QComboBox>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The spectrum view's whole feed (offset removal, Hamming window, transform, magnitudes,
// averaging, display) against FFTW alone on the same samples: filling the transform's input
// and executing a plan of the same length, complex or real-input. The view is measured hidden,
// as it is while the oscilloscope runs without showing it, and shown, where its plot waits for
// the next frame of the screen (the loop gives it none).

namespace {

constexpr int Length = 65536;
constexpr double SampleRate = 1e6;
constexpr double Level = 1.65;

std::vector<double> testSignal() {
    std::vector<double> samples(Length);
    for (int i = 0; i < Length; ++i) {
        samples[i] = Level + std::sin(0.0123 * i) + 0.25 * std::sin(0.731 * i);
    }
    return samples;
}

void fftwAlone(benchmark::State& state) {
    const std::vector<double> samples = testSignal();
    fftw_complex* buffer = fftw_alloc_complex(Length);
    const fftw_plan plan = fftw_plan_dft_1d(Length, buffer, buffer, FFTW_FORWARD, FFTW_ESTIMATE);
    for (auto _ : state) {
        for (int i = 0; i < Length; ++i) {
            buffer[i][0] = samples[i];
            buffer[i][1] = 0.0;
        }
        fftw_execute(plan);
        benchmark::DoNotOptimize(buffer[1][0]);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(buffer);
}

// The transform the view uses: real input, in place, bins 0 ... N/2.
void fftwRealAlone(benchmark::State& state) {
    const std::vector<double> samples = testSignal();
    fftw_complex* buffer = fftw_alloc_complex(Length);
    double* input = reinterpret_cast<double*>(buffer);
    const fftw_plan plan = fftw_plan_dft_r2c_1d(Length, input, buffer, FFTW_ESTIMATE);
    for (auto _ : state) {
        std::copy(samples.cbegin(), samples.cend(), input);
        fftw_execute(plan);
        benchmark::DoNotOptimize(buffer[1][0]);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(buffer);
}

void spectrumViewInput(benchmark::State& state) {
    const std::vector<double> samples = testSignal();
    SpectralAnalysisWidget view;
    // The length is chosen the way the user does, in the view's own list.
    auto* lengths = view.findChild<QComboBox*>();
    lengths->setCurrentIndex(lengths->findText(QString::number(Length)));
    if (state.range(0) != 0) {
        view.show();
        QApplication::processEvents();
    }
    for (auto _ : state) {
        view.input(samples.data(), Length, Level, SampleRate);
    }
}

} // namespace

BENCHMARK(fftwAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(fftwRealAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(spectrumViewInput)->Arg(0)->ArgName("shown")->Unit(benchmark::kMicrosecond);
BENCHMARK(spectrumViewInput)->Arg(1)->ArgName("shown")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
