/*
 * Checks the CSV text that ReadingLog writes to a device handed to it. The data-driven test writes
 * the header and one row into a memory buffer and compares every byte, which fixes separators,
 * line ends and decimals alike. The other two tests use real files: one reads the file through a
 * second handle while the log's own is still open, the other writes to a device that refuses data.
 * In each test writeHeader() comes before any row.
 */
#include "ReadingLog.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <cmath>
#include <limits>

class TestReadingLog : public QObject {
    Q_OBJECT

private slots:
    void rowsHoldTimeElapsedAndValues_data();
    void rowsHoldTimeElapsedAndValues();
    void eachRowIsOnDiskOnceWritten();
    void aFailedWriteIsReported();
};

void TestReadingLog::rowsHoldTimeElapsedAndValues_data() {
    const double missing = std::numeric_limits<double>::quiet_NaN();
    const QDate day(2027, 1, 2);
    // The last argument is 67 milliseconds, which the rows expect padded to .067.
    const QTime time(3, 4, 5, 67);
    QTest::addColumn<QDateTime>("wallClock");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QVector<int>>("decimals");
    QTest::addColumn<QByteArray>("row");
    QTest::newRow("UTC, all values")
        << QDateTime(day, time, Qt::UTC) << 1.5 << QVector<double>{1.25, -0.5} << QVector<int>()
        << QByteArray("2027-01-02T03:04:05.067Z,1.500000,1.250000,-0.500000\r\n");
    QTest::newRow("an offset keeps its zone")
        << QDateTime(day, time, Qt::OffsetFromUTC, 3600) << 0.0 << QVector<double>{3.3, 0.0}
        << QVector<int>()
        << QByteArray("2027-01-02T03:04:05.067+01:00,0.000000,3.300000,0.000000\r\n");
    QTest::newRow("a value the reading lacks stays empty")
        << QDateTime(day, time, Qt::UTC) << 2.0 << QVector<double>{missing, 1.0} << QVector<int>()
        << QByteArray("2027-01-02T03:04:05.067Z,2.000000,,1.000000\r\n");
    QTest::newRow("fewer values than columns")
        << QDateTime(day, time, Qt::UTC) << 2.0 << QVector<double>{1.0} << QVector<int>()
        << QByteArray("2027-01-02T03:04:05.067Z,2.000000,1.000000,\r\n");
    // Decimals go by column: 0 turns 3.0 into 3 without a point, 2 turns 1.23456 into 1.23.
    QTest::newRow("a column of whole numbers, the next with its own decimals")
        << QDateTime(day, time, Qt::UTC) << 2.0 << QVector<double>{3.0, 1.23456}
        << QVector<int>{0, 2} << QByteArray("2027-01-02T03:04:05.067Z,2.000000,3,1.23\r\n");
    // A list shorter than the columns leaves the others at six decimals, so 1.25 becomes 1.250000.
    QTest::newRow("decimals for the first column only")
        << QDateTime(day, time, Qt::UTC) << 2.0 << QVector<double>{2.0, 1.25} << QVector<int>{0}
        << QByteArray("2027-01-02T03:04:05.067Z,2.000000,2,1.250000\r\n");
}

void TestReadingLog::rowsHoldTimeElapsedAndValues() {
    QFETCH(QDateTime, wallClock);
    QFETCH(double, elapsed);
    QFETCH(QVector<double>, values);
    QFETCH(QVector<int>, decimals);
    QFETCH(QByteArray, row);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ReadingLog log(&buffer, {"V1_V", "V2_V"}, decimals);
    log.writeHeader();
    log.append(wallClock, elapsed, values);
    QVERIFY(log.isOk());
    QCOMPARE(buffer.data(), QByteArray("time,elapsed_s,V1_V,V2_V\r\n") + row);
}

// A logger that is killed keeps every row it wrote: nothing waits in a buffer of the file.
void TestReadingLog::eachRowIsOnDiskOnceWritten() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath("log.csv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    ReadingLog log(&file, {"V1_V"});
    log.writeHeader();
    log.append(QDateTime::currentDateTimeUtc(), 0.1, {1.0});
    // The first handle is neither flushed nor closed here, so this one finds just what has already
    // left its buffer: two line ends, one from the header and one from the row.
    QFile reader(file.fileName());
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QCOMPARE(reader.readAll().count('\n'), 2);
}

void TestReadingLog::aFailedWriteIsReported() {
    // This device opens normally but fails writes for lack of space, so the header alone must turn
    // isOk() false.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly))
        QSKIP("no /dev/full here");
    ReadingLog log(&full, {"V1_V"});
    log.writeHeader();
    QVERIFY(!log.isOk());
}

QTEST_GUILESS_MAIN(TestReadingLog)
#include "tst_readinglog.moc"
