// The voltmeter's log on the path a user has. A pseudo-terminal stands in for the board: the
// main window lists it and connects through its serial port source (a real QSerialPort), the
// voltmeter window is shown at the size the viewer gives it, "Log to file…" logs into a file of a
// temporary folder, and the board's end of the terminal sends readings of one sample each (the
// voltmeter's fastest: a reading every 10 ms on a board) as fast as the viewer takes them.
//
// In the same invocation a floor does the same rows with nothing else: the wall-clock time, the
// elapsed seconds and the six values formatted as the log writes them, by a plain loop with
// QFile, each row flushed.
//
// Each scenario runs the viewer logging, the viewer with the voltmeter alone (no log) and the
// floor, each over the same number of rows, and reports:
//   rows_per_s          rows that the viewer logged per second
//   viewer_us           CPU time of the whole process per row, logging
//   unlogged_us         the same without a log: the voltmeter window's own share
//   log_us              viewer_us - unlogged_us: what the log adds to each reading
//   floor_us            CPU time per row of the plain loop
//   ratio               viewer_us ÷ floor_us
//   log_ratio           log_us ÷ floor_us
//   core_at_board_rate  the share of one core that logging takes at a board's fastest rate,
//                       100 readings a second
//   bytes_per_row       the file's size per row
//   growth_kib          resident memory after the last row less after the first tenth of them

#include "Application.h"
#include "BenchmarkMain.h"
#include "FileChooser.h"
#include "PortSource.h"
#include "ProtocolCodes.h"
#include "SerialPortSource.h"
#include "ViewerSteps.h"
#include "VoltmeterWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using ViewerSteps::childWithText;
using ViewerSteps::press;
using ViewerSteps::waitUntil;

// A run that takes longer than this per row has stalled.
constexpr double StalledMsPerRow = 5.0;
constexpr double MicrosecondsPerSecond = 1e6;
constexpr double BoardReadingsPerSecond = 100.0;
constexpr double BytesPerKibibyte = 1024.0;
constexpr int MemoryWarmUpShare = 10;
constexpr int LoggedValues = 6;
constexpr int ValueDecimals = 6;
// Frames are written in blocks of this many, as far as the terminal takes them.
constexpr int FramesPerBlock = 64;

// One reading of one sample: inputs at codes 2048, 1024 and 4095, the supply at 3300 mV.
QByteArray readingFrame() {
    const quint16 count = 1;
    const qint32 words[] = {2048, 1024, 4095, 3300};
    QByteArray frame;
    frame.append(char(Frame::TransferStart));
    frame.append(char(FunctionId::Voltmeter));
    const int size = int(sizeof count + sizeof words);
    frame.append(char(size & 0xFF));
    frame.append(char(size >> 8));
    frame.append(char(count & 0xFF));
    frame.append(char(count >> 8));
    for (qint32 word : words) {
        for (int shift = 0; shift < 32; shift += 8)
            frame.append(char((quint32(word) >> shift) & 0xFF));
    }
    return frame;
}

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The board's end of a pseudo-terminal: sends a given number of readings as fast as the line
// takes them and throws away what the viewer sends.
class BoardEnd {
public:
    BoardEnd() : block(readingFrame().repeated(FramesPerBlock)) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        path = QString::fromLocal8Bit(ptsname(master));
        // Held open so that the line lives while the viewer has it closed.
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        termios settings{};
        tcgetattr(slave, &settings);
        cfmakeraw(&settings);
        tcsetattr(slave, TCSANOW, &settings);
        writable = std::make_unique<QSocketNotifier>(master, QSocketNotifier::Write);
        writable->setEnabled(false);
        QObject::connect(writable.get(), &QSocketNotifier::activated, [this] { send(); });
        readable = std::make_unique<QSocketNotifier>(master, QSocketNotifier::Read);
        QObject::connect(readable.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    ~BoardEnd() {
        writable.reset();
        readable.reset();
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    BoardEnd(const BoardEnd&) = delete;
    BoardEnd& operator=(const BoardEnd&) = delete;

    bool isOpen() const { return slave >= 0; }
    QString portPath() const { return path; }

    void sendReadings(qint64 count) {
        framesLeft = count;
        offset = 0;
        writable->setEnabled(true);
    }

private:
    void send() {
        const qint64 frameSize = block.size() / FramesPerBlock;
        while (framesLeft > 0) {
            const qint64 blockBytes = qMin<qint64>(framesLeft, FramesPerBlock) * frameSize;
            const ssize_t written =
                ::write(master, block.constData() + offset, size_t(blockBytes - offset));
            if (written < 0)
                return;
            offset += written;
            if (offset == blockBytes) {
                framesLeft -= blockBytes / frameSize;
                offset = 0;
            }
        }
        writable->setEnabled(false);
    }

    void drain() {
        char bytes[256];
        while (::read(master, bytes, sizeof bytes) > 0) {
        }
    }

    const QByteArray block;
    int master = -1;
    int slave = -1;
    QString path;
    std::unique_ptr<QSocketNotifier> writable;
    std::unique_ptr<QSocketNotifier> readable;
    qint64 framesLeft = 0;
    qint64 offset = 0;
};

struct RunFigures {
    bool complete = false;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    qint64 rows = 0;
    qint64 fileBytes = 0;
    qint64 growthBytes = 0;

    double cpuPerRow() const { return cpuSeconds / double(rows); }
};

// The viewer as the user runs it, with the voltmeter open and started.
class Viewer {
public:
    Viewer() {
        window.addPortSource(
            std::make_unique<SerialPortSource>([this] { return QStringList{board.portPath()}; }));
        window.show();
    }

    bool setUp(std::string* failure) {
        if (!board.isOpen())
            return fail(failure, "no pseudo-terminal");
        press(childWithText<QPushButton>(&window, "Refresh"));
        auto* list = window.findChild<QListWidget*>();
        const auto entries = list->findItems(board.portPath(), Qt::MatchExactly);
        if (entries.isEmpty())
            return fail(failure, "the terminal is not listed");
        list->setCurrentItem(entries.first());
        press(childWithText<QPushButton>(&window, "Connect"));
        press(childWithText<QPushButton>(&window, "Volt meter"));
        voltmeter = ViewerSteps::windowTitled<VoltmeterWidget>("Volt meter");
        if (!voltmeter || !voltmeter->isVisible())
            return fail(failure, "no voltmeter window");
        QObject::connect(voltmeter, &VoltmeterWidget::yieldVoltage, [this] { ++readings; });
        press(childWithText<QPushButton>(voltmeter, "Start"));
        return true;
    }

    RunFigures run(qint64 rows, bool logging, std::string* failure) {
        RunFigures figures;
        const QString fileName = folder.filePath(QStringLiteral("volts.csv"));
        if (logging && !startLog(fileName, failure))
            return figures;
        const qint64 before = readings;
        const qint64 warmUp = rows / MemoryWarmUpShare;
        qint64 warmMemory = 0;
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = ViewerSteps::processSeconds();
        board.sendReadings(rows);
        figures.complete =
            waitUntil([&] { return readings - before >= warmUp; },
                      int(double(warmUp) * StalledMsPerRow)) &&
            (warmMemory = residentBytes(), waitUntil([&] { return readings - before >= rows; },
                                                     int(double(rows) * StalledMsPerRow)));
        figures.cpuSeconds = ViewerSteps::processSeconds() - cpuBefore;
        figures.wallSeconds = double(wall.nsecsElapsed()) * 1e-9;
        figures.growthBytes = residentBytes() - warmMemory;
        figures.rows = readings - before;
        if (logging) {
            press(childWithText<QPushButton>(voltmeter, "Stop logging"));
            figures.fileBytes = QFileInfo(fileName).size();
        }
        if (!figures.complete)
            *failure = "the readings stalled";
        return figures;
    }

private:
    static bool fail(std::string* failure, const char* reason) {
        *failure = reason;
        return false;
    }

    bool startLog(const QString& fileName, std::string* failure) {
        FileChooser::answerWith([&fileName](const FileChooser::Question&) {
            return FileChooser::Choice{fileName, QString()};
        });
        press(childWithText<QPushButton>(voltmeter, "Log to file…"));
        FileChooser::answerWith({});
        if (!childWithText<QPushButton>(voltmeter, "Stop logging"))
            return fail(failure, "the log did not start");
        return true;
    }

    BoardEnd board;
    Application window;
    VoltmeterWidget* voltmeter = nullptr;
    qint64 readings = 0;
    QTemporaryDir folder;
};

// The same rows by a plain loop: formatted as the log formats them, written and flushed one by
// one.
RunFigures floorRun(qint64 rows, const QString& fileName) {
    RunFigures figures;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return figures;
    const double values[LoggedValues] = {2048 * 3.3 / 4096,
                                         1024 * 3.3 / 4096,
                                         4095 * 3.3 / 4096,
                                         3.3,
                                         1024 * 3.3 / 4096 - 2048 * 3.3 / 4096,
                                         4095 * 3.3 / 4096 - 1024 * 3.3 / 4096};
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = ViewerSteps::processSeconds();
    QByteArray row;
    for (qint64 i = 0; i < rows; ++i) {
        const QDateTime now = QDateTime::currentDateTime();
        row = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs).toLatin1();
        row += ',';
        row += QByteArray::number(double(clock.nsecsElapsed()) * 1e-9, 'f', ValueDecimals);
        for (double value : values) {
            row += ',';
            row += QByteArray::number(value, 'f', ValueDecimals);
        }
        row += "\r\n";
        if (file.write(row) != row.size() || !file.flush())
            return figures;
    }
    figures.cpuSeconds = ViewerSteps::processSeconds() - cpuBefore;
    figures.wallSeconds = double(clock.nsecsElapsed()) * 1e-9;
    figures.rows = rows;
    figures.fileBytes = file.size();
    figures.complete = true;
    return figures;
}

void BM_VoltmeterLog(benchmark::State& state) {
    const qint64 rows = state.range(0);
    for (auto _ : state) {
        Viewer viewer;
        std::string failure;
        if (!viewer.setUp(&failure)) {
            state.SkipWithError(failure.c_str());
            return;
        }
        const RunFigures logged = viewer.run(rows, true, &failure);
        const RunFigures unlogged =
            logged.complete ? viewer.run(rows, false, &failure) : RunFigures{};
        QTemporaryDir folder;
        const RunFigures floor = floorRun(rows, folder.filePath(QStringLiteral("floor.csv")));
        if (!logged.complete || !unlogged.complete || !floor.complete) {
            state.SkipWithError(failure.empty() ? "the floor could not write" : failure.c_str());
            return;
        }
        const double viewerUs = logged.cpuPerRow() * MicrosecondsPerSecond;
        const double unloggedUs = unlogged.cpuPerRow() * MicrosecondsPerSecond;
        const double floorUs = floor.cpuPerRow() * MicrosecondsPerSecond;
        state.SetIterationTime(logged.wallSeconds);
        state.counters["rows_per_s"] = double(logged.rows) / logged.wallSeconds;
        state.counters["viewer_us"] = viewerUs;
        state.counters["unlogged_us"] = unloggedUs;
        state.counters["log_us"] = viewerUs - unloggedUs;
        state.counters["floor_us"] = floorUs;
        state.counters["ratio"] = viewerUs / floorUs;
        state.counters["log_ratio"] = (viewerUs - unloggedUs) / floorUs;
        state.counters["core_at_board_rate"] =
            viewerUs * BoardReadingsPerSecond / MicrosecondsPerSecond;
        state.counters["bytes_per_row"] = double(logged.fileBytes) / double(logged.rows);
        state.counters["growth_kib"] = double(logged.growthBytes) / BytesPerKibibyte;
    }
}

} // namespace

// The goals: every row logged with flat memory (growth within a few pages), and the log's own
// share of a reading within a few times the plain loop's.
BENCHMARK(BM_VoltmeterLog)
    ->Arg(100000)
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
    return runChosenBenchmarks(argc, argv);
}
