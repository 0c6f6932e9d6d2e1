#include "DataConverter.h"
#include "DataSet.h"
#include "ExtendedPlot.h"
#include "Protocol.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// One oscilloscope capture (4 channels of 16384 samples) turned into graphs and drawn into an
// 800 x 600 plot, against the same data handed straight to a bare QCustomPlot; and the graphs of
// the largest capture a header can describe made and dropped, against a bare plot doing the same.

namespace {

constexpr int Channels = 4;
constexpr int Samples = 16384;
constexpr int BytesPerSample = 2;
constexpr double SampleRateKHz = 1000.0;
constexpr int FullScaleCode = 4096;
constexpr float FullScaleVolts = 3.3f;
const QSize PlotSize(800, 600);

QByteArray capturePayload() {
    QByteArray payload;
    payload.append(char(1));
    // The channel count sits in the high nibble and the sample width starts at bit 2: (4 << 4) |
    // (2 << 2) = 0x48.
    payload.append(char((Channels << 4) | (BytesPerSample << 2)));
    for (int j = 0; j < Samples; ++j) {
        for (int channel = 0; channel < Channels; ++channel) {
            const double phase = 2.0 * M_PI * (channel + 1) * 3.0 * j / Samples;
            // Codes stay between 548 and 3578, within the 4096-code scale, so the high byte
            // written below is never negative.
            const int code = int(2048 + 1500 * std::sin(phase) + (j * 7 + channel * 13) % 31);
            payload.append(char(code & 0xFF));
            payload.append(char(code >> 8));
        }
    }
    return payload;
}

struct Capture {
    Capture() : converter(0, FullScaleCode, 0.0f, FullScaleVolts), dataSet(Channels, 1.0) {
        const QByteArray payload = capturePayload();
        BinaryTransfer transfer(FunctionId::Scope);
        // Filled directly, without a parser: 2 + 16384 * 4 * 2 = 131074 bytes are more than a
        // 16-bit frame size can state.
        transfer.allocate(payload.size());
        transfer.write(reinterpret_cast<const unsigned char*>(payload.constData()), payload.size());
        dataSet.setSamplingFrequency(SampleRateKHz);
        stackTop = dataSet.dataInput(&transfer, &converter);
    }

    DataConverter converter;
    DataSet dataSet;
    double stackTop = 0.0;
};

// Built on the first call, so call it before a timed loop, not first inside one.
Capture& capture() {
    static Capture shared;
    return shared;
}

// Both plots get the oscilloscope's view and interactions, and are shown on screen.
void prepare(QCustomPlot& plot) {
    plot.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot.resize(PlotSize);
    plot.xAxis->setRange(0, Samples / SampleRateKHz);
    plot.yAxis->setRange(0, capture().stackTop);
    plot.show();
    // Handles the pending show and resize events now, so that they do not fall into the first
    // timed iteration.
    QApplication::processEvents();
}

void extendedPlotCapture(benchmark::State& state) {
    ExtendedPlot plot;
    prepare(plot);
    DataSet& dataSet = capture().dataSet;
    for (auto _ : state) {
        plot.setDataSet(&dataSet);
        // Repaints before returning; a queued replot would wait for an event loop that does not
        // run here.
        plot.replot(QCustomPlot::rpImmediateRefresh);
    }
}

void barePlotCapture(benchmark::State& state) {
    QCustomPlot plot;
    prepare(plot);
    DataSet& dataSet = capture().dataSet;
    for (int i = 0; i < Channels; ++i)
        plot.addGraph()->setPen(QPen(ExtendedPlot::graph_colors[i]));
    for (auto _ : state) {
        // The final true promises ascending keys, so the plot skips sorting them.
        for (int i = 0; i < Channels; ++i)
            plot.graph(i)->setData(*dataSet.getXAxis(), *dataSet.getData(i)->getDouble(), true);
        plot.replot(QCustomPlot::rpImmediateRefresh);
    }
}

// The data handover alone, without drawing: graphs filled in place against new containers.
void extendedPlotGraphsOnly(benchmark::State& state) {
    ExtendedPlot plot;
    DataSet& dataSet = capture().dataSet;
    for (auto _ : state) {
        plot.setDataSet(&dataSet);
        benchmark::ClobberMemory();
    }
}

void barePlotGraphsOnly(benchmark::State& state) {
    QCustomPlot plot;
    DataSet& dataSet = capture().dataSet;
    for (int i = 0; i < Channels; ++i)
        plot.addGraph();
    for (auto _ : state) {
        for (int i = 0; i < Channels; ++i)
            plot.graph(i)->setData(*dataSet.getXAxis(), *dataSet.getData(i)->getDouble(), true);
        benchmark::ClobberMemory();
    }
}

// Every digital channel that a capture's header can describe, each bit a graph: 3840 graphs.
constexpr int DigitalBuffers = 32;
constexpr int DigitalChannelsPerBuffer = 15;
constexpr int BitsPerDigitalChannel = 8;
constexpr int ManyGraphs = DigitalBuffers * DigitalChannelsPerBuffer * BitsPerDigitalChannel;
constexpr int DigitalType = 1;
constexpr int DigitalSampleWidth = 1;

struct DigitalCaptures {
    DigitalCaptures() : converter(0, FullScaleCode, 0.0f, FullScaleVolts) {
        QByteArray header(1, char(DigitalBuffers));
        const char descriptor =
            char((DigitalChannelsPerBuffer << 4) | (DigitalSampleWidth << 2) | DigitalType);
        input(many, header + QByteArray(DigitalBuffers, descriptor));
        // One frame of four channels: the graphs' data costs next to nothing.
        QByteArray oneFrame(1, char(1));
        oneFrame.append(char((Channels << 4) | (BytesPerSample << 2)));
        oneFrame.append(QByteArray(Channels * BytesPerSample, '\0'));
        input(one, oneFrame);
    }

    void input(DataSet& dataSet, const QByteArray& payload) {
        BinaryTransfer transfer(FunctionId::Scope);
        transfer.allocate(payload.size());
        transfer.write(reinterpret_cast<const unsigned char*>(payload.constData()), payload.size());
        dataSet.dataInput(&transfer, &converter);
    }

    DataConverter converter;
    DataSet many{Channels, 1.0};
    DataSet one{Channels, 1.0};
};

// A capture of thousands of graphs after one of four and back: the plot's work grows with the
// graphs it makes and drops, never with their square.
void extendedPlotThousandsOfGraphs(benchmark::State& state) {
    DigitalCaptures captures;
    ExtendedPlot plot;
    for (auto _ : state) {
        plot.setDataSet(&captures.many);
        plot.setDataSet(&captures.one);
    }
    if (plot.graphCount() != Channels)
        state.SkipWithError("the plot did not keep a graph per channel");
}

// The floor adds the graphs without legend entries, as the plot does (with an entry each, the
// bare plot takes seconds for them), and removes them from the end.
void barePlotThousandsOfGraphs(benchmark::State& state) {
    QCustomPlot plot;
    plot.setAutoAddPlottableToLegend(false);
    for (auto _ : state) {
        while (plot.graphCount() < ManyGraphs)
            plot.addGraph();
        while (plot.graphCount() > Channels)
            plot.removeGraph(plot.graphCount() - 1);
    }
}

} // namespace

BENCHMARK(extendedPlotCapture)->Unit(benchmark::kMillisecond);
BENCHMARK(barePlotCapture)->Unit(benchmark::kMillisecond);
BENCHMARK(extendedPlotGraphsOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(barePlotGraphsOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(extendedPlotThousandsOfGraphs)->Unit(benchmark::kMillisecond);
BENCHMARK(barePlotThousandsOfGraphs)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The platform is read when QApplication is constructed, so the default must be set before it;
    // a value from the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
