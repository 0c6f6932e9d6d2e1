/*
 * Builds each record in memory: every field call puts a separator before its text when one is due,
 * and endRecord hands the finished line to the device and starts afresh. A comment goes straight
 * to the device, so it must not come between the fields of a record. After the first short or
 * failed write nothing more is sent.
 */
#include "CsvWriter.h"

#include <QIODevice>

namespace {

const QByteArray RecordEnd = QByteArrayLiteral("\r\n");
constexpr char Separator = ',';
constexpr char Quote = '"';
const QByteArray CommentStart = QByteArrayLiteral("# ");

bool needsQuotes(const QByteArray& text) {
    for (char c : text) {
        if (c == Separator || c == Quote || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

} // namespace

CsvWriter::CsvWriter(QIODevice* output) : device(output) {}

void CsvWriter::comment(const QString& text) {
    write(CommentStart + text.toUtf8() + RecordEnd);
}

void CsvWriter::field(const QString& text) {
    startField();
    const QByteArray bytes = text.toUtf8();
    if (!needsQuotes(bytes)) {
        record += bytes;
        return;
    }
    QByteArray doubled = bytes;
    doubled.replace(Quote, QByteArrayLiteral("\"\""));
    record += Quote + doubled + Quote;
}

void CsvWriter::field(double value, int decimals) {
    startField();
    record += QByteArray::number(value, 'f', decimals);
}

void CsvWriter::field(int value) {
    startField();
    record += QByteArray::number(value);
}

void CsvWriter::emptyField() {
    startField();
}

void CsvWriter::endRecord() {
    record += RecordEnd;
    write(record);
    record.clear();
    recordStarted = false;
}

bool CsvWriter::isOk() const {
    return ok;
}

void CsvWriter::startField() {
    // The flag is needed because an empty first field leaves the record empty, yet the next field
    // must still be preceded by a separator.
    if (recordStarted) {
        record += Separator;
    }
    recordStarted = true;
}

void CsvWriter::write(const QByteArray& bytes) {
    if (ok && device->write(bytes) != bytes.size()) {
        ok = false;
    }
}
