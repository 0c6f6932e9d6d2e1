#include "RunningIcon.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Short, so that the tests run quickly; every wait for a change uses QTRY's long time-out.
constexpr int ShortTimeoutMs = 100;
// For the checks that something has not changed yet: long enough that a busy machine does not
// let it expire early.
constexpr int LongTimeoutMs = 3000;

QString shownState(const RunningIcon& icon) {
    return icon.findChild<QLabel*>("textLabel")->text();
}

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
    RunningIcon icon(LongTimeoutMs);
    icon.start();
    QElapsedTimer sinceFirstPing;
    sinceFirstPing.start();
    icon.ping();
    QTest::qWait(LongTimeoutMs * 2 / 3);
    QElapsedTimer sinceSecondPing;
    sinceSecondPing.start();
    icon.ping();
    QTest::qWait(LongTimeoutMs * 2 / 3);
    QVERIFY(sinceFirstPing.elapsed() > LongTimeoutMs);
    // Only meaningful while the second ping is younger than the time-out, which a machine has to
    // be stalled for seconds to miss.
    if (sinceSecondPing.elapsed() < LongTimeoutMs)
        QCOMPARE(shownState(icon), QString("Running"));
    QTRY_COMPARE_WITH_TIMEOUT(shownState(icon), QString("Waiting"), 2 * LongTimeoutMs);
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

    icons[0]->ping();
    icons[1]->stop();
    icons[2]->start();
    QCOMPARE(shownImage(*icons[0]), images[2]);
    QCOMPARE(shownImage(*icons[1]), images[0]);
    QTRY_COMPARE(shownImage(*icons[2]), images[1]);
}

QTEST_MAIN(RunningIconTest)
#include "tst_runningicon.moc"
