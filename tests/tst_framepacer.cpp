/*
 * Checks how a FramePacer spaces drawings: the frame length it derives from a screen's refresh
 * rate, and when a request comes due. The signal tests start with a fresh pacer, call request()
 * and drawn() in a chosen order, then read waiting() or a spy on due().
 */
#include "FramePacer.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Longer than any test takes: a request made right after a drawing is still waiting when checked.
constexpr int LongFrame = 600000;

} // namespace

class FramePacerTest : public QObject {
    Q_OBJECT
private slots:
    void frameLengthFromTheScreensRate_data();
    void frameLengthFromTheScreensRate();
    void firstRequestIsDueAtOnce();
    void requestAfterADrawingWaitsForTheFrame();
    void aDrawingServesTheWaitingRequest();
    void aWaitingRequestStands();
};

void FramePacerTest::frameLengthFromTheScreensRate_data() {
    QTest::addColumn<double>("refreshRate");
    QTest::addColumn<int>("milliseconds");

    // 1000 / 60 is 16.67 ms, which goes up to 17; 1000 / 100 is exactly 10 and stays 10.
    QTest::newRow("60 Hz, rounded up") << 60.0 << 17;
    QTest::newRow("59.94 Hz") << 59.94 << 17;
    QTest::newRow("144 Hz") << 144.0 << 7;
    QTest::newRow("100 Hz, exact") << 100.0 << 10;
    QTest::newRow("lowest plausible") << 10.0 << 100;
    // Rounded up, 9.9 Hz would give 102 ms, but a rate below 10 gets the usual 17.
    QTest::newRow("below plausible counts as usual") << 9.9 << 17;
    QTest::newRow("unknown") << 0.0 << 17;
    QTest::newRow("negative") << -60.0 << 17;
    QTest::newRow("not a number") << qQNaN() << 17;
}

void FramePacerTest::frameLengthFromTheScreensRate() {
    QFETCH(double, refreshRate);
    QTEST(FramePacer::frameMilliseconds(refreshRate), "milliseconds");
}

void FramePacerTest::firstRequestIsDueAtOnce() {
    FramePacer pacer;
    QSignalSpy due(&pacer, &FramePacer::due);
    // No drawing came before, so even this long frame causes no wait.
    pacer.request(LongFrame);
    QVERIFY(due.wait());
    QCOMPARE(due.count(), 1);
    QVERIFY(!pacer.waiting());
}

void FramePacerTest::requestAfterADrawingWaitsForTheFrame() {
    FramePacer pacer;
    QSignalSpy due(&pacer, &FramePacer::due);
    pacer.drawn();
    pacer.request(LongFrame);
    QVERIFY(pacer.waiting());
    QCOMPARE(due.count(), 0);
}

void FramePacerTest::aDrawingServesTheWaitingRequest() {
    FramePacer pacer;
    pacer.drawn();
    pacer.request(LongFrame);
    QVERIFY(pacer.waiting());
    pacer.drawn();
    QVERIFY(!pacer.waiting());
}

// Many requests within one frame give one drawing.
void FramePacerTest::aWaitingRequestStands() {
    FramePacer pacer;
    QSignalSpy due(&pacer, &FramePacer::due);
    pacer.request(0);
    pacer.request(0);
    // Had this request replaced the waiting one, due() would move 600 seconds out and the wait
    // below would time out.
    pacer.request(LongFrame);
    QVERIFY(due.wait());
    QCOMPARE(due.count(), 1);
    QVERIFY(!pacer.waiting());
}

QTEST_GUILESS_MAIN(FramePacerTest)
#include "tst_framepacer.moc"
