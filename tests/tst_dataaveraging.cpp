/*
 * Checks that DataAveraging collects vectors into blocks and publishes their element-wise mean
 * when a block is full. Until then getResult keeps the previous result, or zeros of the input's
 * length if there is none. A depth of 0 or 1 passes inputs straight through. The remaining tests
 * cover what happens to a half-filled block on a reset, a change of depth, a change of length or a
 * null input.
 */
#include "DataAveraging.h"

#include <QtTest>

using Vectors = QVector<QVector<double>>;

class TestDataAveraging : public QObject {
    Q_OBJECT

private slots:
    void blockAveraging_data();
    void blockAveraging();
    void resetDropsCurrentBlock();
    void resetKeepsResult();
    void newDepthContinuesCurrentBlock_data();
    void newDepthContinuesCurrentBlock();
    void depthOfOnePassesThroughWhatIsPending_data();
    void depthOfOnePassesThroughWhatIsPending();
    void sameLengthReusesStorage();
    void nullInputIgnored();
};

void TestDataAveraging::blockAveraging_data() {
    QTest::addColumn<unsigned int>("depth");
    QTest::addColumn<Vectors>("inputs");
    QTest::addColumn<Vectors>("results");

    const QVector<double> p{1, 2}, q{3, 6}, r{8, 1}, s{100, 100};
    // The third commit completes the block: (1 + 3 + 8) / 3 = 4 and (2 + 6 + 1) / 3 = 3. The
    // fourth starts a new one and leaves that result in place.
    QTest::newRow("depth 3") << 3u << Vectors{p, q, r, s}
                             << Vectors{{0, 0}, {0, 0}, {4, 3}, {4, 3}};
    QTest::newRow("depth 0 passes through") << 0u << Vectors{p, q} << Vectors{p, q};
    QTest::newRow("depth 1 passes through") << 1u << Vectors{p, q} << Vectors{p, q};
    QTest::newRow("depth 2, consecutive blocks")
        << 2u << Vectors{p, q, r, s} << Vectors{{0, 0}, {2, 4}, {2, 4}, {54, 50.5}};
    // The four-element input is dropped when the length changes, and the result becomes eight
    // zeros. The next two inputs form a block of their own: (1 + 3) / 2 = 2.
    QTest::newRow("depth 2, length change restarts the block")
        << 2u << Vectors{{1, 2, 3, 4}, {1, 1, 1, 1, 1, 1, 1, 1}, {3, 3, 3, 3, 3, 3, 3, 3}}
        << Vectors{{0, 0, 0, 0}, QVector<double>(8, 0.0), QVector<double>(8, 2.0)};
    QTest::newRow("depth 1, length change") << 1u << Vectors{p, {5, 6, 7}} << Vectors{p, {5, 6, 7}};
    QTest::newRow("empty input") << 1u << Vectors{p, {}} << Vectors{p, {}};
}

void TestDataAveraging::blockAveraging() {
    QFETCH(unsigned int, depth);
    QFETCH(Vectors, inputs);
    QFETCH(Vectors, results);
    DataAveraging<double> averaging(depth);

    for (int i = 0; i < inputs.size(); ++i) {
        averaging.commit(&inputs.at(i));
        // Compared after each commit and not only at the end, so a result published too early or
        // too late is found.
        QCOMPARE(*averaging.getResult(), results.at(i));
    }
}

void TestDataAveraging::resetDropsCurrentBlock() {
    DataAveraging<double> averaging(2);
    const QVector<double> p{10, 10}, q{1, 2}, r{3, 4};
    averaging.commit(&p);

    // Without the reset, q would complete the block with p and give 5.5 and 6. After it, q is the
    // first of a new block, and r completes it: (1 + 3) / 2 = 2 and (2 + 4) / 2 = 3.
    averaging.reset();
    averaging.commit(&q);
    QCOMPARE(*averaging.getResult(), (QVector<double>{0, 0}));
    averaging.commit(&r);

    QCOMPARE(*averaging.getResult(), (QVector<double>{2, 3}));
}

void TestDataAveraging::resetKeepsResult() {
    DataAveraging<double> averaging(1);
    const QVector<double> p{1, 2};
    averaging.commit(&p);

    // Only the inputs still being collected are dropped; the last result stays readable.
    averaging.reset();

    QCOMPARE(*averaging.getResult(), p);
}

void TestDataAveraging::newDepthContinuesCurrentBlock() {
    QFETCH(unsigned int, newDepth);
    DataAveraging<double> averaging(4);
    const QVector<double> p{3}, q{6}, r{9};
    averaging.commit(&p);
    averaging.commit(&q);

    // Two inputs are already waiting, so a new depth of 2 or 3 is reached with the next commit.
    // The mean is over the three inputs really collected, (3 + 6 + 9) / 3 = 6, not the sum divided
    // by the new depth.
    averaging.setAveraging(newDepth);
    averaging.commit(&r);

    QCOMPARE(*averaging.getResult(), (QVector<double>{6}));
}

void TestDataAveraging::newDepthContinuesCurrentBlock_data() {
    QTest::addColumn<unsigned int>("newDepth");

    QTest::newRow("depth 2") << 2u;
    QTest::newRow("depth 3") << 3u;
}

void TestDataAveraging::depthOfOnePassesThroughWhatIsPending_data() {
    QTest::addColumn<unsigned int>("newDepth");
    QTest::newRow("depth 1") << 1u;
    QTest::newRow("depth 0") << 0u;
}

// Inputs pending under a deeper block are not mixed into what passes through, nor into a later
// block.
void TestDataAveraging::depthOfOnePassesThroughWhatIsPending() {
    QFETCH(unsigned int, newDepth);
    DataAveraging<double> averaging(16);
    const QVector<double> p{1}, q{2}, r{3}, s{10}, t{20}, u{40};
    averaging.commit(&p);
    averaging.commit(&q);
    averaging.commit(&r);

    averaging.setAveraging(newDepth);
    averaging.commit(&s);
    QCOMPARE(*averaging.getResult(), s);

    // A deeper block after the pass-through has to start empty: (20 + 40) / 2 = 30. Leftovers from
    // p, q, r or s would shift this mean or complete the block early.
    averaging.setAveraging(2);
    averaging.commit(&t);
    averaging.commit(&u);
    QCOMPARE(*averaging.getResult(), (QVector<double>{30}));
}

void TestDataAveraging::sameLengthReusesStorage() {
    DataAveraging<double> averaging(2);
    const QVector<double> p{1, 2, 3}, q{3, 2, 1};
    averaging.commit(&p);
    // Both the vector and its data address must stay the same while the length does, so a caller
    // may keep the pointer over further commits.
    QVector<double>* result = averaging.getResult();
    const double* storage = result->constData();

    averaging.commit(&q);
    // Opens a second block, which must not disturb the finished mean of 2 in each place.
    averaging.commit(&p);

    QCOMPARE(averaging.getResult(), result);
    QCOMPARE(result->constData(), storage);
    QCOMPARE(*result, (QVector<double>{2, 2, 2}));
}

void TestDataAveraging::nullInputIgnored() {
    DataAveraging<double> averaging(2);
    const QVector<double> p{2}, q{4};
    averaging.commit(&p);
    // The null must not count as an input: the block would then be complete before q arrives, and
    // the mean would not be (2 + 4) / 2 = 3.
    averaging.commit(nullptr);
    averaging.commit(&q);
    QCOMPARE(*averaging.getResult(), (QVector<double>{3}));
}

QTEST_GUILESS_MAIN(TestDataAveraging)
#include "tst_dataaveraging.moc"
