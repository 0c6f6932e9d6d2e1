// The viewer on the path a user has. The standalone simulated board serves a pseudo-terminal;
// the main window lists it, connects through its serial port source (a real QSerialPort) and
// runs the oscilloscope at four channels × 4096 samples at its fastest rate, alone or with its
// spectrum (65536 points) and recorder, every window at the size the viewer gives it, on the
// platform the machine has: xcb where a display is set (Xvfb will do), offscreen otherwise; the
// context line "platform" says which.
//
// In the same invocation, interleaved with the viewer's runs, a floor does the same work with
// nothing else: the same board with the same settings, its terminal read straight from the
// system with the least batching that keeps up (a pause of 1 ms after each small read), the
// bytes parsed by the same protocol, the codes converted to volts, each channel drawn with plain
// QPainter as one stroke per pixel column from its lowest to its highest point into a widget of
// the scope plot's size, at the viewer's frame rate; with the companions also the first
// channel's spectrum (Hamming window, real transform of 65536 points, magnitudes) and the
// recorder's averages, drawn the same way into widgets of their plots' sizes.
//
// Each scenario runs pairs of one viewer run and one floor run, each on a board of its own, and
// reports the medians over the pairs:
//   viewer_us, floor_us   CPU time of the whole process per capture
//   ratio                 viewer_us ÷ floor_us
//   viewer_core           the viewer's share of one core
//   captures_per_s        captures that the viewer processed, per second
//   reads_per_capture     times the viewer's port announced bytes, per capture
//   shown_ms_mean, shown_ms_max
//                         from the moment the viewer had processed a capture to the end of the
//                         scope plot's paint that showed it (the port adds at most its batch
//                         period before)
//   lost                  captures that the boards dropped in all the viewer's runs, because the
//                         viewer did not take the earlier ones in time
//   board_wait_share      the most, over the viewer's runs, of the board program's time that it was
//                         ready to run but waited for a processor
//   read_gap_ms_max, read_gap_cpu_share
//                         with every instrument: the longest time in all the viewer's runs
//                         between two announcements of its port, and the share of it that the
//                         viewer's thread spent on the processor (near 1: busy with its own work)
//   read_gap_wait_share   and the share in which it was ready to run but waited for a processor
//                         (both near 0: it slept, no bytes came)
//   plot_width, plot_height
//                         the scope plot's size, which the floor draws at as well

#include "Application.h"
#include "BatchedSerialPort.h"
#include "BenchBoardProgram.h"
#include "BenchmarkMain.h"
#include "ExtendedPlot.h"
#include "Median.h"
#include "PortSource.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "RecordWidget.h"
#include "ScopeWidget.h"
#include "SerialPortSource.h"
#include "SpectralAnalysisWidget.h"
#include "ViewerSteps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using ViewerSteps::childWithText;
using ViewerSteps::press;
using ViewerSteps::Scope;
using ViewerSteps::waitUntil;

constexpr int SetupTimeoutMs = 30000;
// Captures let through before measuring, so that every window has drawn and sized itself.
constexpr int WarmUpCaptures = 20;
// A board whose host stopped reading goes on sending its last capture; the floor waits for the
// line to stay this long quiet before it starts afresh.
constexpr int QuietMs = 100;
// The floor pauses this long after a read that brought little, so that small pieces gather.
constexpr int FloorPauseMs = 1;
constexpr qint64 FloorLargeRead = 2048;
// The stopped board's last bytes are drained on this timer.
constexpr int DrainMs = 2;
constexpr int ProtocolBufferBytes = 1024;
// A run that takes longer than this per capture has stalled.
constexpr int StalledMsPerCapture = 100;
constexpr double MicrosecondsPerSecond = 1e6;
constexpr double MillisecondsPerSecond = 1e3;
constexpr double FullScaleVolts = 3.3;
constexpr double CodeSpan = 4096.0;
constexpr double UsualRefreshRate = 60.0;
// The Hamming window as the spectrum computes it.
constexpr double HammingBase = 0.54;
constexpr double HammingSwing = 0.46;
constexpr double TwoPi = 6.283185307179586;

struct Scenario {
    const char* linkSpeed;
    bool companions;
    int captures;
    int pairs;
    // Every other instrument window open and running beside the scope.
    bool everyInstrument;
};

const char* const OtherInstruments[] = {"PWM output", "PWM input", "Volt meter", "Pulse counter"};

// The longest spell in which the viewer's port was not served.
struct ReadGap {
    double ms = 0.0;
    double cpuShare = 0.0;
    // The share of it that the thread was ready to run but waited for a processor.
    double waitShare = 0.0;
};

// One run's figures.
struct RunFigures {
    bool complete = false;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    int captures = 0;
    qint64 reads = 0;
    std::vector<double> shownMs;
    ReadGap longestGap;
    double boardWaitShare = 0.0;

    double cpuPerCapture() const { return cpuSeconds / captures; }
};

// Runs the event loop until `wanted` more captures have been counted, timing the process's CPU
// and the wall clock over them.
RunFigures timeCaptures(const int& captures, int wanted) {
    RunFigures figures;
    const int before = captures;
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = ViewerSteps::processSeconds();
    figures.complete =
        waitUntil([&] { return captures - before >= wanted; }, wanted * StalledMsPerCapture);
    figures.cpuSeconds = ViewerSteps::processSeconds() - cpuBefore;
    figures.wallSeconds = wall.nsecsElapsed() * 1e-9;
    figures.captures = captures - before;
    return figures;
}

int frameMilliseconds(const QWidget* widget) {
    const QScreen* screen = widget->screen();
    const double rate =
        screen && screen->refreshRate() > 1.0 ? screen->refreshRate() : UsualRefreshRate;
    return int(std::ceil(MillisecondsPerSecond / rate));
}

// The standalone board program, one per run, so that each run's dropped captures are its own.
class BoardProgram {
public:
    bool start(const char* linkSpeed, std::string* failure) {
        return program.start({QStringLiteral("--link-speed"), QString::fromLatin1(linkSpeed)},
                             failure);
    }

    const QString& path() const { return program.path; }

    // Ends the program and returns the captures that it dropped.
    quint64 stop() {
        const QByteArray report = program.stop();
        const int at = report.indexOf(LostReport);
        if (at < 0)
            return 0;
        return report.mid(at + int(qstrlen(LostReport))).trimmed().toULongLong();
    }

    // The time the program was ready to run but waited for a processor, from the scheduler's
    // count; 0 where the system does not keep it.
    double waitSeconds() const {
        QFile statistics(QStringLiteral("/proc/%1/schedstat").arg(program.processId()));
        if (!statistics.open(QIODevice::ReadOnly))
            return 0.0;
        const QList<QByteArray> fields = statistics.readAll().split(' ');
        return fields.size() > 1 ? fields.at(1).toDouble() * 1e-9 : 0.0;
    }

private:
    static constexpr const char* LostReport = "Lost captures: ";
    BenchBoardProgram program;
};

// Lists the board's terminal in the main window and counts the announcements of the port that
// the real serial port source opens for it.
class CountingPortSource : public PortSource {
public:
    CountingPortSource() : ports([this] { return QStringList{path}; }) {
        connect(&ports, &PortSource::deviceLost, this, &PortSource::deviceLost);
    }
    ~CountingPortSource() override {
        if (schedulerStatistics >= 0)
            ::close(schedulerStatistics);
    }

    QStringList portNames() const override { return ports.portNames(); }
    PortOpening open(const QString& name) override {
        PortOpening opening = ports.open(name);
        if (opening.device)
            connect(opening.device.get(), &QIODevice::readyRead, this, &CountingPortSource::count);
        return opening;
    }

    // From now on, the longest time between two announcements and how much of it the viewer's
    // thread spent on the processor: busy (drawing, say) or kept off it by other programs.
    void watchGaps() {
        watching = true;
        sinceStart.start();
        lastAnnouncementNs = -1;
        longestGap = {};
    }

    QString path;
    qint64 reads = 0;
    ReadGap longestGap;

private:
    void count() {
        ++reads;
        if (!watching)
            return;
        const qint64 now = sinceStart.nsecsElapsed();
        const double cpu = threadSeconds();
        const double waited = threadWaitSeconds();
        if (lastAnnouncementNs >= 0 && now - lastAnnouncementNs > longestGap.ms * 1e6) {
            longestGap.ms = (now - lastAnnouncementNs) * 1e-6;
            longestGap.cpuShare = (cpu - lastAnnouncementCpu) * 1e3 / longestGap.ms;
            longestGap.waitShare = (waited - lastAnnouncementWait) * 1e3 / longestGap.ms;
        }
        lastAnnouncementNs = now;
        lastAnnouncementCpu = cpu;
        lastAnnouncementWait = waited;
    }

    // The scheduler's count of the time this thread was ready but not running; 0 where the
    // system does not keep it.
    double threadWaitSeconds() {
        if (schedulerStatistics < 0)
            schedulerStatistics = ::open("/proc/thread-self/schedstat", O_RDONLY);
        char text[128] = {};
        if (schedulerStatistics < 0 || ::pread(schedulerStatistics, text, sizeof text - 1, 0) <= 0)
            return 0.0;
        // Time on the processor, time waiting for one (both in nanoseconds), time slices.
        const QList<QByteArray> fields = QByteArray(text).split(' ');
        return fields.size() > 1 ? fields.at(1).toDouble() * 1e-9 : 0.0;
    }

    static double threadSeconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    SerialPortSource ports;
    bool watching = false;
    QElapsedTimer sinceStart;
    qint64 lastAnnouncementNs = -1;
    double lastAnnouncementCpu = 0.0;
    double lastAnnouncementWait = 0.0;
    int schedulerStatistics = -1;
};

// Calls back when a widget's paint has ended: the paint is what puts a capture on the screen.
class AfterPaint : public QObject {
public:
    explicit AfterPaint(std::function<void()> painted) : done(std::move(painted)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        watched->event(event);
        done();
        return true;
    }

private:
    std::function<void()> done;
};

// The viewer as the user runs it.
class Viewer {
public:
    explicit Viewer(const Scenario& chosen) : scenario(chosen) {
        auto source = std::make_unique<CountingPortSource>();
        ports = source.get();
        window.addPortSource(std::move(source));
        window.show();
    }

    // Connects to the board, and the first time sets the scope up.
    bool connectTo(const QString& path, std::string* failure) {
        ports->path = path;
        press(childWithText<QPushButton>(&window, "Refresh"));
        auto* list = window.findChild<QListWidget*>();
        const auto entries = list->findItems(path, Qt::MatchExactly);
        if (entries.isEmpty())
            return fail(failure, "the board's terminal is not listed");
        list->setCurrentItem(entries.first());
        press(childWithText<QPushButton>(&window, "Connect"));
        if (scope.window)
            return true;
        if (!ViewerSteps::setUpScope(window, scenario.companions, &scope, failure))
            return false;
        if (scenario.everyInstrument && !startOtherInstruments(failure))
            return false;
        QObject::connect(scope.window, &ScopeWidget::yieldAverageVoltage, [this] {
            ++captures;
            lastCapture.start();
        });
        paintWatch = std::make_unique<AfterPaint>([this] {
            if (lastCapture.isValid() && measuring)
                shownMs.push_back(lastCapture.nsecsElapsed() * 1e-6);
            lastCapture.invalidate();
        });
        scope.plot->installEventFilter(paintWatch.get());
        return true;
    }

    bool startCaptures(int count, std::string* failure) {
        const int before = captures;
        press(childWithText<QPushButton>(scope.window, "Start"));
        if (!waitUntil([&] { return captures - before >= count; }, SetupTimeoutMs))
            return fail(failure, "no captures arrive");
        return true;
    }

    RunFigures measure() {
        const qint64 readsBefore = ports->reads;
        shownMs.clear();
        // Reading the thread's clock at every announcement costs a system call: only where
        // captures are lost and the question is why.
        if (scenario.everyInstrument)
            ports->watchGaps();
        measuring = true;
        RunFigures figures = timeCaptures(captures, scenario.captures);
        measuring = false;
        figures.reads = ports->reads - readsBefore;
        figures.longestGap = ports->longestGap;
        figures.shownMs = shownMs;
        return figures;
    }

    void stopAndDisconnect() {
        press(childWithText<QPushButton>(scope.window, "Stop"));
        disconnect();
    }

    // The board keeps capturing with what the viewer set up.
    void disconnect() { press(childWithText<QPushButton>(&window, "Disconnect")); }

    const Scope& shown() const { return scope; }

private:
    static bool fail(std::string* failure, const char* reason) {
        *failure = reason;
        return false;
    }

    bool startOtherInstruments(std::string* failure) {
        for (const char* caption : OtherInstruments) {
            press(childWithText<QPushButton>(&window, caption));
            auto* instrument = ViewerSteps::windowTitled<QWidget>(caption);
            if (!instrument)
                return fail(failure, "an instrument window is missing");
            press(childWithText<QPushButton>(instrument, "Start"));
        }
        // The voltmeter's recorder as well: every instrument window that runs.
        auto* voltmeter = ViewerSteps::windowTitled<QWidget>("Volt meter");
        press(childWithText<QPushButton>(voltmeter, "Show recording"));
        return true;
    }

    Scenario scenario;
    Application window;
    CountingPortSource* ports = nullptr;
    Scope scope;
    int captures = 0;
    bool measuring = false;
    QElapsedTimer lastCapture;
    std::vector<double> shownMs;
    std::unique_ptr<AfterPaint> paintWatch;
};

// The board's terminal opened as the floor opens it: raw, non-blocking, nothing in between.
class Terminal : public QIODevice {
public:
    ~Terminal() override { close(); }

    bool openPath(const QString& path) {
        handle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (handle < 0)
            return false;
        termios settings{};
        tcgetattr(handle, &settings);
        cfmakeraw(&settings);
        cfsetspeed(&settings, B115200);
        tcsetattr(handle, TCSANOW, &settings);
        return QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    void close() override {
        if (handle >= 0)
            ::close(handle);
        handle = -1;
        QIODevice::close();
    }

    int descriptor() const { return handle; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        int waiting = 0;
        if (handle < 0 || ::ioctl(handle, FIONREAD, &waiting) < 0)
            waiting = 0;
        return waiting + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const ssize_t count = ::read(handle, data, size_t(maxSize));
        if (count < 0)
            return errno == EAGAIN ? 0 : -1;
        return count;
    }
    qint64 writeData(const char* data, qint64 maxSize) override {
        const ssize_t count = ::write(handle, data, size_t(maxSize));
        if (count < 0)
            return errno == EAGAIN ? 0 : -1;
        return count;
    }

private:
    int handle = -1;
};

// Traces drawn as one vertical stroke per pixel column, from the column's lowest to its highest
// value, with plain QPainter.
class ColumnStrokes : public QWidget {
public:
    ColumnStrokes(int traceCount, QSize size) : traces(size_t(traceCount)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(size);
    }

    void setRange(double lowest, double highest) {
        low = lowest;
        high = highest;
    }

    std::vector<std::vector<double>> traces;
    int frames = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++frames;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setClipRect(rect());
        static const Qt::GlobalColor colors[] = {Qt::red, Qt::blue, Qt::darkGreen, Qt::magenta};
        for (size_t trace = 0; trace < traces.size(); ++trace) {
            strokesOf(traces[trace]);
            painter.setPen(colors[trace % 4]);
            painter.drawLines(strokes);
        }
    }

private:
    void strokesOf(const std::vector<double>& values) {
        strokes.resize(0);
        const int columns = width();
        const size_t count = values.size();
        if (count == 0 || columns <= 0)
            return;
        const double scale = height() / (high - low);
        for (int column = 0; column < columns; ++column) {
            const size_t first = count * size_t(column) / size_t(columns);
            const size_t last = std::max(first + 1, count * size_t(column + 1) / size_t(columns));
            if (first >= count)
                break;
            const auto extremes = std::minmax_element(values.begin() + long(first),
                                                      values.begin() + long(std::min(last, count)));
            strokes.append(QLineF(column, height() - (*extremes.first - low) * scale, column,
                                  height() - (*extremes.second - low) * scale));
        }
    }

    QVector<QLineF> strokes;
    double low = 0.0;
    double high = 1.0;
};

// The least that a program showing the same captures does.
class Floor : public QObject {
public:
    Floor(const Scenario& chosen, const Scope& shown) : scenario(chosen) {
        scopeView = std::make_unique<ColumnStrokes>(Scope::Channels, shown.plot->size());
        scopeView->setRange(0.0, FullScaleVolts);
        views.push_back(scopeView.get());
        if (scenario.companions) {
            spectrumView = std::make_unique<ColumnStrokes>(
                1, shown.spectrum->findChild<ExtendedPlot*>()->size());
            recorderView = std::make_unique<ColumnStrokes>(
                1, shown.recorder->findChild<ExtendedPlot*>()->size());
            recorderView->setRange(0.0, FullScaleVolts);
            views.push_back(spectrumView.get());
            views.push_back(recorderView.get());
            prepareSpectrum();
        }
        for (ColumnStrokes* view : views)
            view->show();
        frameTimer.setSingleShot(true);
        frameTimer.setTimerType(Qt::PreciseTimer);
        connect(&frameTimer, &QTimer::timeout, this, &Floor::drawFrame);
        pause.setSingleShot(true);
        pause.setTimerType(Qt::PreciseTimer);
        pause.setInterval(FloorPauseMs);
        connect(&protocol, &Protocol::binaryReceived, this, &Floor::takeCapture);
    }

    ~Floor() override {
        if (plan)
            fftw_destroy_plan(plan);
        fftw_free(spectrumIn);
        fftw_free(spectrumOut);
    }

    // Takes over the running board: stops it, lets the line fall quiet and starts it afresh, so
    // that parsing begins at a frame's start.
    bool start(const QString& path, std::string* failure) {
        if (!terminal.openPath(path)) {
            *failure = "the floor cannot open the terminal";
            return false;
        }
        protocol.setDevice(&terminal);
        protocol.command(Command::Scope::Run, FunctionId::Scope, Command::RunValue::Stop);
        QElapsedTimer quiet;
        quiet.start();
        QTimer drain;
        drain.setInterval(DrainMs);
        QObject::connect(&drain, &QTimer::timeout, [&] {
            char discarded[4096];
            while (terminal.read(discarded, sizeof discarded) > 0)
                quiet.restart();
        });
        drain.start();
        if (!waitUntil([&] { return quiet.elapsed() >= QuietMs; }, SetupTimeoutMs)) {
            *failure = "the board does not stop";
            return false;
        }
        drain.stop();
        protocol.setDevice(&terminal);
        startReading();
        protocol.command(Command::Scope::Run, FunctionId::Scope, Command::RunValue::Start);
        if (!waitUntil([this] { return captures >= WarmUpCaptures; }, SetupTimeoutMs)) {
            *failure = "the floor gets no captures";
            return false;
        }
        return true;
    }

    RunFigures measure() { return timeCaptures(captures, scenario.captures); }

    void stop() {
        protocol.command(Command::Scope::Run, FunctionId::Scope, Command::RunValue::Stop);
        reader.reset();
        pause.stop();
        frameTimer.stop();
        protocol.setDevice(nullptr);
        terminal.close();
        for (ColumnStrokes* view : views)
            view->hide();
    }

private:
    void startReading() {
        reader = std::make_unique<QSocketNotifier>(terminal.descriptor(), QSocketNotifier::Read);
        connect(reader.get(), &QSocketNotifier::activated, this, &Floor::read);
        connect(&pause, &QTimer::timeout, reader.get(), [this] { reader->setEnabled(true); });
    }

    void read() {
        reader->setEnabled(false);
        const bool large = terminal.bytesAvailable() >= FloorLargeRead;
        protocol.processData();
        if (large)
            reader->setEnabled(true);
        else
            pause.start();
    }

    void takeCapture() {
        BinaryTransfer* transfer = protocol.popTransfer(FunctionId::Scope);
        if (!transfer)
            return;
        const unsigned char* payload = transfer->getData();
        const int header = payload[0] + 1;
        const int codes = (transfer->getSize() - header) / 2;
        const int perChannel = codes / Scope::Channels;
        const unsigned char* code = payload + header;
        double firstSum = 0.0;
        for (int channel = 0; channel < Scope::Channels; ++channel)
            scopeView->traces[size_t(channel)].resize(size_t(perChannel));
        for (int i = 0; i < perChannel; ++i) {
            for (int channel = 0; channel < Scope::Channels; ++channel, code += 2) {
                const double volts = (code[0] | (code[1] << 8)) * (FullScaleVolts / CodeSpan);
                scopeView->traces[size_t(channel)][size_t(i)] = volts;
            }
            firstSum += scopeView->traces[0][size_t(i)];
        }
        if (scenario.companions)
            analyse(scopeView->traces[0], firstSum / perChannel);
        ++captures;
        if (!frameTimer.isActive()) {
            const qint64 frame = frameMilliseconds(scopeView.get());
            const qint64 waited = sinceFrame.isValid() ? sinceFrame.elapsed() : frame;
            frameTimer.start(int(qMax<qint64>(0, frame - waited)));
        }
    }

    void prepareSpectrum() {
        spectrumIn = fftw_alloc_real(Scope::SpectrumSize);
        spectrumOut = fftw_alloc_complex(Scope::SpectrumSize / 2 + 1);
        plan = fftw_plan_dft_r2c_1d(Scope::SpectrumSize, spectrumIn, spectrumOut, FFTW_ESTIMATE);
        std::fill(spectrumIn, spectrumIn + Scope::SpectrumSize, 0.0);
        window.resize(Scope::Samples);
        for (int i = 0; i < Scope::Samples; ++i)
            window[size_t(i)] =
                HammingBase - HammingSwing * std::cos(TwoPi * i / (Scope::Samples - 1));
    }

    void analyse(const std::vector<double>& first, double average) {
        for (size_t i = 0; i < first.size() && i < window.size(); ++i)
            spectrumIn[i] = (first[i] - average) * window[i];
        fftw_execute(plan);
        std::vector<double>& magnitudes = spectrumView->traces[0];
        magnitudes.resize(Scope::SpectrumSize / 2 + 1);
        double highest = 0.0;
        for (size_t k = 0; k < magnitudes.size(); ++k) {
            magnitudes[k] = std::hypot(spectrumOut[k][0], spectrumOut[k][1]);
            highest = std::max(highest, magnitudes[k]);
        }
        spectrumView->setRange(0.0, highest > 0.0 ? highest : 1.0);
        recorderView->traces[0].push_back(average);
    }

    void drawFrame() {
        sinceFrame.start();
        for (ColumnStrokes* view : views)
            view->update();
    }

    Scenario scenario;
    Terminal terminal;
    Protocol protocol{ProtocolBufferBytes};
    std::unique_ptr<QSocketNotifier> reader;
    QTimer pause;
    QTimer frameTimer;
    QElapsedTimer sinceFrame;
    std::unique_ptr<ColumnStrokes> scopeView;
    std::unique_ptr<ColumnStrokes> spectrumView;
    std::unique_ptr<ColumnStrokes> recorderView;
    std::vector<ColumnStrokes*> views;
    std::vector<double> window;
    double* spectrumIn = nullptr;
    fftw_complex* spectrumOut = nullptr;
    fftw_plan plan = nullptr;
    int captures = 0;
};

bool viewerRun(Viewer& viewer, const Scenario& scenario, std::vector<RunFigures>* runs,
               quint64* lost, std::string* failure) {
    BoardProgram board;
    if (!board.start(scenario.linkSpeed, failure) || !viewer.connectTo(board.path(), failure) ||
        !viewer.startCaptures(WarmUpCaptures, failure))
        return false;
    const double boardWaitBefore = board.waitSeconds();
    runs->push_back(viewer.measure());
    runs->back().boardWaitShare =
        (board.waitSeconds() - boardWaitBefore) / runs->back().wallSeconds;
    viewer.stopAndDisconnect();
    *lost += board.stop();
    if (!runs->back().complete)
        *failure = "the viewer's captures stalled";
    return runs->back().complete;
}

// The viewer sets the board up, as it did for its own run, and leaves it capturing.
bool floorRun(Viewer& viewer, const Scenario& scenario, std::vector<RunFigures>* runs,
              std::string* failure) {
    BoardProgram board;
    if (!board.start(scenario.linkSpeed, failure) || !viewer.connectTo(board.path(), failure) ||
        !viewer.startCaptures(1, failure))
        return false;
    viewer.disconnect();
    Floor floor(scenario, viewer.shown());
    if (!floor.start(board.path(), failure))
        return false;
    runs->push_back(floor.measure());
    floor.stop();
    board.stop();
    if (!runs->back().complete)
        *failure = "the floor's captures stalled";
    return runs->back().complete;
}

void BM_UserPath(benchmark::State& state, Scenario scenario) {
    for (auto _ : state) {
        Viewer viewer(scenario);
        std::vector<RunFigures> viewerRuns;
        std::vector<RunFigures> floorRuns;
        quint64 lost = 0;
        std::string failure;
        // The viewer sets up the first board, so it runs first; then the order alternates.
        for (int pair = 0; pair < scenario.pairs; ++pair) {
            const bool viewerFirst = pair % 2 == 0;
            const bool done = viewerFirst
                                  ? viewerRun(viewer, scenario, &viewerRuns, &lost, &failure) &&
                                        floorRun(viewer, scenario, &floorRuns, &failure)
                                  : floorRun(viewer, scenario, &floorRuns, &failure) &&
                                        viewerRun(viewer, scenario, &viewerRuns, &lost, &failure);
            if (!done) {
                state.SkipWithError(failure.c_str());
                return;
            }
        }
        std::vector<double> viewerUs, floorUs, viewerCore, rate, reads, shownMean, shownMax;
        ReadGap longestGap;
        double boardWaitShare = 0.0;
        double wall = 0.0;
        for (const RunFigures& run : viewerRuns) {
            viewerUs.push_back(run.cpuPerCapture() * MicrosecondsPerSecond);
            viewerCore.push_back(run.cpuSeconds / run.wallSeconds);
            rate.push_back(run.captures / run.wallSeconds);
            reads.push_back(double(run.reads) / run.captures);
            shownMean.push_back(run.shownMs.empty()
                                    ? 0.0
                                    : std::accumulate(run.shownMs.begin(), run.shownMs.end(), 0.0) /
                                          run.shownMs.size());
            shownMax.push_back(run.shownMs.empty()
                                   ? 0.0
                                   : *std::max_element(run.shownMs.begin(), run.shownMs.end()));
            wall += run.wallSeconds;
            if (run.longestGap.ms > longestGap.ms)
                longestGap = run.longestGap;
            boardWaitShare = std::max(boardWaitShare, run.boardWaitShare);
        }
        for (const RunFigures& run : floorRuns)
            floorUs.push_back(run.cpuPerCapture() * MicrosecondsPerSecond);
        state.SetIterationTime(wall);
        state.counters["viewer_us"] = median(viewerUs);
        state.counters["floor_us"] = median(floorUs);
        state.counters["ratio"] = median(viewerUs) / median(floorUs);
        state.counters["viewer_core"] = median(viewerCore);
        state.counters["captures_per_s"] = median(rate);
        state.counters["reads_per_capture"] = median(reads);
        state.counters["shown_ms_mean"] = median(shownMean);
        state.counters["shown_ms_max"] = median(shownMax);
        state.counters["lost"] = double(lost);
        if (scenario.everyInstrument) {
            state.counters["read_gap_ms_max"] = longestGap.ms;
            state.counters["read_gap_cpu_share"] = longestGap.cpuShare;
            state.counters["read_gap_wait_share"] = longestGap.waitShare;
            state.counters["board_wait_share"] = boardWaitShare;
        }
        state.counters["plot_width"] = viewer.shown().plot->width();
        state.counters["plot_height"] = viewer.shown().plot->height();
    }
}

} // namespace

// The goals: the viewer within 1.3 times the floor at full speed, within 1.15 times at high
// speed, and no capture lost.
BENCHMARK_CAPTURE(BM_UserPath, full_speed_scope_alone, Scenario{"full", false, 300, 3, false})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UserPath, high_speed_scope_spectrum_recorder,
                  Scenario{"high", true, 3000, 3, false})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The floor does the scope's share only: the ratio here says what the other windows cost, and
// the goal is that no capture is lost.
BENCHMARK_CAPTURE(BM_UserPath, high_speed_every_instrument, Scenario{"high", true, 3000, 3, true})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    ViewerSteps::isolateSettings(settings);
    benchmark::AddCustomContext("platform", QGuiApplication::platformName().toStdString());
    const QSize screen = QGuiApplication::primaryScreen()->size();
    benchmark::AddCustomContext("screen", QStringLiteral("%1x%2 at %3 Hz")
                                              .arg(screen.width())
                                              .arg(screen.height())
                                              .arg(QGuiApplication::primaryScreen()->refreshRate())
                                              .toStdString());
    benchmark::AddCustomContext("port batch period",
                                std::to_string(BatchedSerialPort::BatchMilliseconds) + " ms");
    return runChosenBenchmarks(argc, argv);
}
