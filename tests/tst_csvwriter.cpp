/*
 * Checks the bytes a CsvWriter sends to its device: separators, quoting, UTF-8 text, number
 * formatting, comments, empty fields and the error state. The formatting tests write fields into a
 * QBuffer over a byte array, end the record and compare the array; the failure test uses a
 * MemoryDevice instead.
 */
#include "CsvWriter.h"
#include "MemoryDevice.h"

#include <QBuffer>
#include <QLocale>
#include <QtTest>

class TestCsvWriter : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void textFields_data();
    void textFields();
    void numbersIgnoreTheLocale();
    void commentAndEmptyFields();
    void failedWriteIsReported();
};

// Runs after every test function and data row, even after a failure, so the German default set
// below cannot leak into another test.
void TestCsvWriter::cleanup() {
    QLocale::setDefault(QLocale::c());
}

void TestCsvWriter::textFields_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("record");

    QTest::newRow("plain") << QStringList{"time_ms", "CH1_V"} << QByteArray("time_ms,CH1_V\r\n");
    QTest::newRow("comma quoted") << QStringList{"a,b", "c"} << QByteArray("\"a,b\",c\r\n");
    QTest::newRow("quotes doubled")
        << QStringList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\r\n");
    QTest::newRow("line feed quoted")
        << QStringList{"two\nlines"} << QByteArray("\"two\nlines\"\r\n");
    QTest::newRow("carriage return quoted") << QStringList{"a\rb"} << QByteArray("\"a\rb\"\r\n");
    QTest::newRow("spaces kept, not quoted")
        << QStringList{" padded ", "x"} << QByteArray(" padded ,x\r\n");
    QTest::newRow("empty text") << QStringList{"", "x", ""} << QByteArray(",x,\r\n");
    // The micro sign takes two bytes in UTF-8, 0xC2 and 0xB5; the escape ends there because V is
    // no hexadecimal digit.
    QTest::newRow("UTF-8") << QStringList{"µV"} << QByteArray("\xC2\xB5V\r\n");
}

void TestCsvWriter::textFields() {
    QFETCH(QStringList, fields);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CsvWriter csv(&buffer);

    for (const QString& field : fields) {
        csv.field(field);
    }
    csv.endRecord();

    QTEST(bytes, "record");
    QVERIFY(csv.isOk());
}

void TestCsvWriter::numbersIgnoreTheLocale() {
    // German writes a decimal comma, which would split 1234.5 into two fields if the writer
    // followed the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CsvWriter csv(&buffer);

    csv.field(1234.5, 3);
    csv.field(-0.0000125, 6);
    csv.field(2.0 / 3.0, 4);
    csv.field(255);
    csv.field(-7);
    csv.endRecord();

    QCOMPARE(bytes, QByteArray("1234.500,-0.000013,0.6667,255,-7\r\n"));
}

void TestCsvWriter::commentAndEmptyFields() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CsvWriter csv(&buffer);

    csv.comment("sample rate 1000 Hz; level 1.5 V");
    csv.field(1.5, 1);
    csv.emptyField();
    csv.emptyField();
    csv.endRecord();
    csv.emptyField();
    csv.field(3);
    csv.endRecord();

    // A separator goes between fields, so 1.5 and two empty fields end in two commas, and an empty
    // field before 3 gives a leading comma.
    QCOMPARE(bytes, QByteArray("# sample rate 1000 Hz; level 1.5 V\r\n1.5,,\r\n,3\r\n"));
}

void TestCsvWriter::failedWriteIsReported() {
    MemoryDevice device;
    device.open(QIODevice::ReadWrite);
    device.setWriteAcceptance({-1});
    CsvWriter csv(&device);

    csv.field(1);
    csv.endRecord();
    QVERIFY(!csv.isOk());
    // The error has to stick: a record written after the failed one neither reaches the device nor
    // turns isOk back to true.
    csv.field(2);
    csv.endRecord();

    QVERIFY(!csv.isOk());
    QCOMPARE(device.written(), QByteArray());
}

QTEST_GUILESS_MAIN(TestCsvWriter)
#include "tst_csvwriter.moc"
