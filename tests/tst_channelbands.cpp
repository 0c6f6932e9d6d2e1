/*
 * Checks that ChannelBands finds the band for a height and reports whether newly taken bands
 * differ from those held. Each test loads bands through the local take helper, then queries
 * bandAt, which answers from the latest take.
 */
#include "ChannelBands.h"

#include <QtTest>

namespace {

using Band = ChannelBands::Band;

// Channels 1, 3 and 4 stacked four volts apart, the lowest at zero.
const QVector<Band> Stack{{0.0, 1}, {4.0, 3}, {8.0, 4}};

// The callback borrows the vector by reference, so it is valid only during this call.
bool take(ChannelBands& bands, const QVector<Band>& given) {
    return bands.take(given.size(), [&given](int i) { return given[i]; });
}

} // namespace

// Registering Band also lets QVector<Band> serve as a test data column; the macro has to stand
// outside the anonymous namespace.
Q_DECLARE_METATYPE(ChannelBands::Band)

class ChannelBandsTest : public QObject {
    Q_OBJECT
private slots:
    void bandOfAHeight_data();
    void bandOfAHeight();
    void noBandsWithoutStacking();
    void changedOnlyWhenTheBandsMove_data();
    void changedOnlyWhenTheBandsMove();
};

void ChannelBandsTest::bandOfAHeight_data() {
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("offset");

    // Heights beyond either end go to the nearest band: -3.0 gives channel 1, 100.0 gives channel
    // 4.
    QTest::newRow("below the lowest") << -3.0 << 1 << 0.0;
    QTest::newRow("lowest band's start") << 0.0 << 1 << 0.0;
    QTest::newRow("inside the lowest") << 3.99 << 1 << 0.0;
    // A band's start belongs to it: 3.99 is still channel 1, 4.0 is already channel 3.
    QTest::newRow("next band's start") << 4.0 << 3 << 4.0;
    QTest::newRow("inside the highest") << 9.5 << 4 << 8.0;
    QTest::newRow("above the highest") << 100.0 << 4 << 8.0;
}

void ChannelBandsTest::bandOfAHeight() {
    QFETCH(double, y);
    ChannelBands bands;
    QVERIFY(take(bands, Stack));
    const Band* band = bands.bandAt(y);
    // QVERIFY leaves the test on null, before the pointer is dereferenced below.
    QVERIFY(band);
    QTEST(band->channel, "channel");
    QTEST(band->offset, "offset");
}

void ChannelBandsTest::noBandsWithoutStacking() {
    ChannelBands bands;
    QVERIFY(!bands.bandAt(1.0));
    QVERIFY(take(bands, Stack));
    // Going from three bands to none counts as a change, and lookups return null again.
    QVERIFY(take(bands, {}));
    QVERIFY(!bands.bandAt(1.0));
}

void ChannelBandsTest::changedOnlyWhenTheBandsMove_data() {
    QTest::addColumn<QVector<Band>>("next");
    QTest::addColumn<bool>("changed");

    QTest::newRow("same bands") << Stack << false;
    QTest::newRow("one band fewer") << QVector<Band>{{0.0, 1}, {4.0, 3}} << true;
    // The append works on a copy because Stack is const; the parentheses keep the added band out
    // of the row's own << chain.
    QTest::newRow("one band more") << (QVector<Band>(Stack) << Band{12.0, 5}) << true;
    QTest::newRow("an offset moved") << QVector<Band>{{0.0, 1}, {4.5, 3}, {8.0, 4}} << true;
    QTest::newRow("a channel renamed") << QVector<Band>{{0.0, 1}, {4.0, 2}, {8.0, 4}} << true;
    QTest::newRow("stacking off") << QVector<Band>{} << true;
}

void ChannelBandsTest::changedOnlyWhenTheBandsMove() {
    QFETCH(QVector<Band>, next);
    ChannelBands bands;
    QVERIFY(take(bands, Stack));
    QTEST(take(bands, next), "changed");
    // What was taken is what a cursor reads, also after an unchanged capture.
    for (const Band& band : qAsConst(next)) {
        // Starts are inclusive, so each offset finds its own band; with stacking off the loop has
        // nothing to check.
        QVERIFY(bands.bandAt(band.offset));
        QCOMPARE(bands.bandAt(band.offset)->channel, band.channel);
    }
}

QTEST_APPLESS_MAIN(ChannelBandsTest)
#include "tst_channelbands.moc"
