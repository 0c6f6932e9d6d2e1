// One oscilloscope capture shown by the scope window (decode, graphs, zoom, trigger lines,
// statistics, and the drawing at the next frame) against a bare QCustomPlot replotting the same
// four traces.

#include "BenchmarkMain.h"
#include "DataConverter.h"
#include "ExtendedPlot.h"
#include "InstrumentSet.h"
#include "Protocol.h"
#include "ScopeWidget.h"

#include <QApplication>
#include <QIODevice>
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr int Channels = 4;
// The largest capture of four analog channels that one transfer frame (16-bit size) carries.
constexpr int Samples = 8191;
constexpr int PlotWidth = 800;
constexpr int PlotHeight = 600;
constexpr double Pi = 3.14159265358979323846;
constexpr int FramesMeasured = 200;

// Hands the parser one prepared frame; writes (the window's commands) are accepted and dropped.
class CaptureSource : public QIODevice {
public:
    // Reading needs an open device; unbuffered, each read goes straight to readData() instead of
    // through QIODevice's own buffer.
    explicit CaptureSource(QByteArray frame) : bytes(std::move(frame)) {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return bytes.size() + QIODevice::bytesAvailable(); }

protected:
    // Delivers the frame once: what is read is removed, and a drained source returns 0.
    qint64 readData(char* data, qint64 maxSize) override {
        const int count = int(qMin<qint64>(maxSize, bytes.size()));
        std::memcpy(data, bytes.constData(), size_t(count));
        bytes.remove(0, count);
        return count;
    }
    qint64 writeData(const char*, qint64 maxSize) override { return maxSize; }

private:
    QByteArray bytes;
};

// Four noisy sines of different frequencies, interleaved as the board sends them.
QByteArray captureFrame() {
    QByteArray payload;
    payload.append(char(1));
    payload.append(char((Channels << 4) | (2 << 2)));
    for (int i = 0; i < Samples; ++i) {
        for (int channel = 0; channel < Channels; ++channel) {
            // Channel 0 repeats every 1024 samples, channel 3 every 256.
            const double phase = 2.0 * Pi * (channel + 1) * i / 1024.0;
            // The ripple adds 0 to 12, so codes run from 248 to 3860: positive, and below the
            // converter's 4096.
            const int code = int(2048 + 1800 * std::sin(phase)) + (i * 7 + channel) % 13;
            payload.append(char(code & 0xFF));
            payload.append(char(code >> 8));
        }
    }
    QByteArray frame;
    frame.append(char(Frame::TransferStart));
    frame.append(char(FunctionId::Scope));
    // The size goes low byte first. The payload is 2 + 8191 * 4 * 2 = 65530 bytes, 0xFFFA, sent as
    // FA FF; one more sample per channel would make 65538 and overflow the two bytes.
    frame.append(char(payload.size() & 0xFF));
    frame.append(char(payload.size() >> 8));
    return frame + payload;
}

struct ScopeFixture {
    ScopeFixture() : source(captureFrame()) {
        protocol.setDevice(&source);
        scope.show();
        plot = scope.findChild<ExtendedPlot*>();
        plot->resize(PlotWidth, PlotHeight);
        protocol.processData(); // the transfer stays with the protocol for every later call
    }

    Protocol protocol{1024};
    std::unique_ptr<DataConverter> converter{InstrumentSet::nominalConverter(nullptr)};
    CaptureSource source;
    ScopeWidget scope{&protocol, FunctionId::Scope, converter.get()};
    ExtendedPlot* plot = nullptr;
};

void BM_ScopeDisplayCapture(benchmark::State& state) {
    ScopeFixture fixture;
    if (fixture.plot->graphCount() != Channels) {
        state.SkipWithError("the capture was not plotted");
        return;
    }
    // The window draws a capture at the screen's next frame: each one is waited for, so that
    // the drawing is measured with the rest. The wait itself is idle; the CPU time counts.
    int frames = 0;
    QObject::connect(fixture.plot, &QCustomPlot::afterReplot, [&frames] { ++frames; });
    for (auto _ : state) {
        emit fixture.protocol.binaryReceived();
        const int before = frames;
        while (frames == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Takes size, pens, data and axis ranges from a window that has already shown the capture, so both
// benchmarks draw the same picture and the difference is the window's own work.
void BM_BareReplot(benchmark::State& state) {
    ScopeFixture fixture;
    QCustomPlot bare;
    bare.resize(fixture.plot->size());
    bare.show();
    for (int i = 0; i < fixture.plot->graphCount(); ++i) {
        QCPGraph* graph = bare.addGraph();
        graph->setPen(fixture.plot->graph(i)->pen());
        // Copies the points into the bare graph's own container; nothing is shared with the
        // window's plot during the loop.
        graph->data()->set(*fixture.plot->graph(i)->data());
    }
    bare.xAxis->setRange(fixture.plot->xAxis->range());
    bare.yAxis->setRange(fixture.plot->yAxis->range());
    for (auto _ : state) {
        bare.replot();
    }
    state.SetItemsProcessed(state.iterations() * Channels * Samples);
}

} // namespace

// A fixed count: every iteration lasts a frame of the screen in wall time.
BENCHMARK(BM_ScopeDisplayCapture)->Iterations(FramesMeasured)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReplot)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return runChosenBenchmarks(argc, argv);
}
