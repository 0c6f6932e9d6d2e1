/*
 * Checks the exact bytes that RecordTable::write produces for one or more recorded channels. Each
 * data row lists channel names and points; tableOf() turns them into series and columns, writes
 * them through a CsvWriter into memory and returns the bytes for comparison. init() and cleanup()
 * switch the process-wide default locale around every data row, so the rows all run under German
 * number formatting.
 */
#include "CsvWriter.h"
#include "RecordSeries.h"
#include "RecordTable.h"

#include <QBuffer>
#include <QLocale>
#include <QPointF>
#include <QtTest>

#include <vector>

namespace {

using Points = QVector<QPointF>;

// The lists are matched by index, so "names" needs at least as many entries as "points".
QByteArray tableOf(const QStringList& names, const QList<Points>& points) {
    // The vector gets its full size at once because the columns hold pointers to its elements.
    // Growing it inside the loop could move the elements and leave earlier columns pointing at
    // freed memory.
    std::vector<RecordSeries> series(size_t(points.size()));
    QVector<RecordTable::Column> columns;
    for (int i = 0; i < points.size(); ++i) {
        for (const QPointF& point : points[i]) {
            series[size_t(i)].append(point.x(), point.y());
        }
        columns.append({names[i], &series[size_t(i)]});
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CsvWriter csv(&buffer);
    RecordTable::write("Average voltage - voltmeter", columns, csv);
    return bytes;
}

} // namespace

class TestRecordTable : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void table_data();
    void table();
};

// A decimal comma in the user's locale must not reach the file.
void TestRecordTable::init() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// QtTest also calls this after a failed row, so the German default does not reach later tests.
void TestRecordTable::cleanup() {
    QLocale::setDefault(QLocale::c());
}

void TestRecordTable::table_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<Points>>("points");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray comment = "# Average voltage - voltmeter\r\n";
    QTest::newRow("one series")
        << QStringList{"Voltage"} << QList<Points>{{{0.0, 1.65}, {0.25, -0.5}}}
        << comment + "time_s,Voltage\r\n0.000000,1.650000\r\n0.250000,-0.500000\r\n";
    // Equal times are merged: two channels with two points each give two rows, not four.
    QTest::newRow("channels sharing their times")
        << QStringList{"Channel 0", "Channel 1"}
        << QList<Points>{{{0.0, 1.0}, {0.1, 2.0}}, {{0.0, 3.0}, {0.1, 3.3}}}
        << comment + "time_s,Channel 0,Channel 1\r\n0.000000,1.000000,3.000000\r\n"
                     "0.100000,2.000000,3.300000\r\n";
    // A channel without a value at some time leaves its cell empty but keeps the comma, as in
    // "0.000000,1.000000,", so the columns stay aligned.
    QTest::newRow("a channel that starts later and ends sooner")
        << QStringList{"Channel 0", "Channel 1"}
        << QList<Points>{{{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}}, {{1.0, 0.5}}}
        << comment +
               "time_s,Channel 0,Channel 1\r\n0.000000,1.000000,\r\n1.000000,2.000000,0.500000\r\n"
               "2.000000,3.000000,\r\n";
    // The rows are the union of all times in ascending order. Times 0 and 2 from one channel and 1
    // from the other give three rows, the middle one being "1.000000,,0.500000".
    QTest::newRow("channels at different times")
        << QStringList{"Channel 0", "Channel 1"}
        << QList<Points>{{{0.0, 1.0}, {2.0, 2.0}}, {{1.0, 0.5}}}
        << comment + "time_s,Channel 0,Channel 1\r\n0.000000,1.000000,\r\n1.000000,,0.500000\r\n"
                     "2.000000,2.000000,\r\n";
    // Values recorded without a time step between them keep their order.
    QTest::newRow("repeated time")
        << QStringList{"Voltage"} << QList<Points>{{{1.0, 1.0}, {1.0, 2.0}}}
        << comment + "time_s,Voltage\r\n1.000000,1.000000\r\n1.000000,2.000000\r\n";
    // An empty series still has its column in the header and an empty cell in each row.
    QTest::newRow("a channel with nothing recorded")
        << QStringList{"Channel 0", "Channel 1"} << QList<Points>{{{0.5, 1.0}}, {}}
        << comment + "time_s,Channel 0,Channel 1\r\n0.500000,1.000000,\r\n";
    QTest::newRow("nothing recorded")
        << QStringList{"Voltage"} << QList<Points>{{}} << comment + "time_s,Voltage\r\n";
    // A name holding a comma or a quote is enclosed in quotes and its inner quotes are doubled.
    QTest::newRow("a name with a comma and quotes")
        << QStringList{"Voltage, \"DC\""} << QList<Points>{{{0.0, 1.0}}}
        << comment + "time_s,\"Voltage, \"\"DC\"\"\"\r\n0.000000,1.000000\r\n";
}

void TestRecordTable::table() {
    QFETCH(QStringList, names);
    QFETCH(QList<Points>, points);

    QTEST(tableOf(names, points), "expected");
}

QTEST_MAIN(TestRecordTable)
#include "tst_recordtable.moc"
