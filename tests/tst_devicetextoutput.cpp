#include "DeviceTextOutput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int SmallPipeBytes = 16384;
// A writer that blocks is freed after this long, so that the test fails instead of hanging.
constexpr int RescueAfterMs = 10000;

QByteArray lines(int count, int length) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += QByteArray(length - 1, char('a' + i % 26)) + '\n';
    return text;
}

void writeAll(DeviceTextOutput& output, const QByteArray& text) {
    output.write(reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size()));
}

QByteArray readAvailable(int descriptor) {
    QByteArray read;
    char buffer[4096];
    pollfd ready{descriptor, POLLIN, 0};
    while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN)) {
        const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
        if (n <= 0)
            break;
        read.append(buffer, int(n));
    }
    return read;
}

// A pipe whose reader reads nothing, as when the viewer's output goes to a program that stopped.
struct StalledPipe {
    StalledPipe() {
        if (pipe(ends) == 0)
            fcntl(ends[1], F_SETPIPE_SZ, SmallPipeBytes);
    }
    ~StalledPipe() {
        close(ends[0]);
        close(ends[1]);
    }
    int ends[2] = {-1, -1};
};

} // namespace

class TestDeviceTextOutput : public QObject {
    Q_OBJECT

private slots:
    void fullPipeDropsInsteadOfWaiting();
    void rateIsBounded();
};

// The board's text arrives inside the parse loop: waiting for a reader would stop the viewer.
void TestDeviceTextOutput::fullPipeDropsInsteadOfWaiting() {
    StalledPipe stalled;
    QVERIFY(stalled.ends[0] >= 0);
    DeviceTextOutput output(stalled.ends[1]);
    const QByteArray text = lines(500, 100);

    // The rescuer sleeps on the condition until the writer is done, so a writer that returns
    // is seen at once and only one that blocks for RescueAfterMs is freed.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool rescued = false;
    std::thread rescuer([&] {
        std::unique_lock<std::mutex> held(lock);
        if (done.wait_for(held, std::chrono::milliseconds(RescueAfterMs), [&] { return finished; }))
            return;
        rescued = true;
        held.unlock();
        // Reads until the writer's end is closed below, however long the blocked writer takes.
        char sink[65536];
        while (::read(stalled.ends[0], sink, sizeof sink) > 0) {
        }
    });
    writeAll(output, text);
    bool wasRescued = false;
    {
        std::lock_guard<std::mutex> held(lock);
        finished = true;
        wasRescued = rescued;
    }
    done.notify_one();
    if (wasRescued) {
        close(stalled.ends[1]);
        stalled.ends[1] = -1;
    }
    rescuer.join();
    QVERIFY2(!wasRescued, "the writer waited for the pipe's reader");

    const QByteArray passed = readAvailable(stalled.ends[0]);
    QVERIFY(!passed.isEmpty());
    QVERIFY(text.startsWith(passed));
    QCOMPARE(output.droppedBytes(), quint64(text.size() - passed.size()));

    // Once there is room again, the gap is told before the next text.
    writeAll(output, "next\n");
    QCOMPARE(readAvailable(stalled.ends[0]), "[" + QByteArray::number(text.size() - passed.size()) +
                                                 " bytes of device text dropped]\nnext\n");
}

// A board that prints as fast as its link goes must not fill the disk of a redirected output.
void TestDeviceTextOutput::rateIsBounded() {
    QTemporaryFile file;
    QVERIFY(file.open());
    QElapsedTimer elapsed;
    elapsed.start();
    DeviceTextOutput output(file.handle());
    const QByteArray line = lines(1, 1024);
    constexpr int Lines = 8192;
    for (int i = 0; i < Lines; ++i)
        writeAll(output, line);
    const double seconds = double(elapsed.elapsed() + 1) / 1000.0;

    const qint64 written = QFileInfo(file.fileName()).size();
    QVERIFY(written >= qint64(DeviceTextOutput::BurstBytes) - line.size());
    // The notes of what was dropped count towards the rate like any text.
    QVERIFY2(double(written) <=
                 DeviceTextOutput::BurstBytes + DeviceTextOutput::BytesPerSecond * seconds,
             qPrintable(QString("%1 bytes in %2 s").arg(written).arg(seconds)));
    QVERIFY(output.droppedBytes() > 0);
}

QTEST_GUILESS_MAIN(TestDeviceTextOutput)
#include "tst_devicetextoutput.moc"
