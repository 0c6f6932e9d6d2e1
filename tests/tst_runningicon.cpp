#include "RunningIcon.h"
#include "TimerState.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Short, so that the tests run quickly; every wait for a change uses QTRY's long time-out.
constexpr int ShortTimeoutMs = 100;
// Long enough that two thirds of it cannot pass unseen between two statements of a test.
constexpr int PingTimeoutMs = 600;

QString shownState(const RunningIcon& icon) {
    return icon.findChild<QLabel*>("textLabel")->text();
}

// The cache key belongs to the pixmap's shared data, so equal keys mean copies of one loaded
// image, not just images that look alike.
qint64 shownImage(const RunningIcon& icon) {
    return icon.findChild<QLabel*>("iconLabel")->pixmap(Qt::ReturnByValue).cacheKey();
}

} // namespace

class RunningIconTest : public QObject {
    Q_OBJECT

private slots:
    void startAndStopWithoutData();
    void pingShowsRunningUntilTimeout_data();
    void pingShowsRunningUntilTimeout();
    void pingRestartsTheCount();
    void anOutputRunsFromStartToStop();
    void haltStopsAtOnce_data();
    void haltStopsAtOnce();
    void instancesShareTheLoadedImages();
};

void RunningIconTest::startAndStopWithoutData() {
    RunningIcon icon(ShortTimeoutMs);
    QCOMPARE(shownState(icon), QString("Stopped"));
    icon.start();
    QCOMPARE(shownState(icon), QString("Waiting"));
    icon.stop();
    QCOMPARE(shownState(icon), QString("Stopped"));
}

void RunningIconTest::pingShowsRunningUntilTimeout_data() {
    QTest::addColumn<bool>("startFirst");
    QTest::addColumn<bool>("stopAfterPing");
    QTest::addColumn<QString>("afterTimeout");
    QTest::newRow("ping alone") << false << false << "Stopped";
    QTest::newRow("started") << true << false << "Waiting";
    // A stop during the running state does not cut it short; it only decides which state follows.
    QTest::newRow("started, pinged and stopped") << true << true << "Stopped";
}

void RunningIconTest::pingShowsRunningUntilTimeout() {
    QFETCH(bool, startFirst);
    QFETCH(bool, stopAfterPing);
    QFETCH(QString, afterTimeout);
    RunningIcon icon(ShortTimeoutMs);
    if (startFirst)
        icon.start();
    icon.ping();
    if (stopAfterPing)
        icon.stop();
    QCOMPARE(shownState(icon), QString("Running"));
    QTRY_COMPARE(shownState(icon), afterTimeout);
}

// An output sends no data: green from its start to its stop, with no time-out to wait out.
void RunningIconTest::anOutputRunsFromStartToStop() {
    RunningIcon icon(ShortTimeoutMs);
    icon.run();
    QCOMPARE(shownState(icon), QString("Running"));
    QVERIFY(!icon.findChild<QTimer*>()->isActive());
    icon.stop();
    QCOMPARE(shownState(icon), QString("Stopped"));
}

void RunningIconTest::haltStopsAtOnce_data() {
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("pinged");
    QTest::newRow("started") << true << false;
    QTest::newRow("receiving") << true << true;
    QTest::newRow("last data before a stop") << false << true;
}

// The board went: Stopped at once, and nothing that came before brings Running or Waiting back.
void RunningIconTest::haltStopsAtOnce() {
    QFETCH(bool, started);
    QFETCH(bool, pinged);
    RunningIcon icon(ShortTimeoutMs);
    if (started)
        icon.start();
    if (pinged)
        icon.ping();
    icon.halt();
    QCOMPARE(shownState(icon), QString("Stopped"));
    QVERIFY(!icon.findChild<QTimer*>()->isActive());
}

void RunningIconTest::pingRestartsTheCount() {
    RunningIcon icon(PingTimeoutMs);
    auto* timer = icon.findChild<QTimer*>();
    icon.start();
    QElapsedTimer sinceFirstPing;
    sinceFirstPing.start();
    icon.ping();
    QVERIFY(runDownUndisturbed(*timer, PingTimeoutMs / 3));
    QElapsedTimer aroundSecondPing;
    aroundSecondPing.start();
    const int leftBefore = timer->remainingTime();
    icon.ping();
    const int leftAfter = timer->remainingTime();
    const qint64 passed = aroundSecondPing.elapsed();
    QCOMPARE(shownState(icon), QString("Running"));
    QVERIFY(timer->isActive());
    // Not restarted, the time left shrinks by the time that passed; restarted, it is the whole
    // time-out less that time, whatever a busy machine made of it.
    QVERIFY2(leftAfter + passed >= leftBefore + PingTimeoutMs / 3,
             qPrintable(QString("%1 ms left before the second ping, %2 ms after it, %3 ms between")
                            .arg(leftBefore)
                            .arg(leftAfter)
                            .arg(passed)));
    QTRY_COMPARE_WITH_TIMEOUT(shownState(icon), QString("Waiting"), 10 * PingTimeoutMs);
    // The first ping's time-out had long passed when the light went out.
    QVERIFY(sinceFirstPing.elapsed() > PingTimeoutMs);
}

void RunningIconTest::instancesShareTheLoadedImages() {
    std::unique_ptr<RunningIcon> icons[] = {std::make_unique<RunningIcon>(ShortTimeoutMs),
                                            std::make_unique<RunningIcon>(ShortTimeoutMs),
                                            std::make_unique<RunningIcon>(ShortTimeoutMs)};
    icons[1]->start();
    icons[2]->ping();
    const qint64 images[] = {shownImage(*icons[0]), shownImage(*icons[1]), shownImage(*icons[2])};
    QVERIFY(images[0] != images[1] && images[1] != images[2] && images[0] != images[2]);
    for (const auto& icon : icons)
        QCOMPARE(icon->findChild<QLabel*>("iconLabel")->pixmap(Qt::ReturnByValue).height(), 12);

    // Moves the icons into states that another one had before: the first now runs, the second is
    // stopped, and the third falls back to waiting when its time-out ends.
    icons[0]->ping();
    icons[1]->stop();
    icons[2]->start();
    QCOMPARE(shownImage(*icons[0]), images[2]);
    QCOMPARE(shownImage(*icons[1]), images[0]);
    QTRY_COMPARE(shownImage(*icons[2]), images[1]);
}

QTEST_MAIN(RunningIconTest)
#include "tst_runningicon.moc"
