#ifndef RECORDTABLE_H
#define RECORDTABLE_H

#include <QString>
#include <QVector>

class CsvWriter;
class RecordSeries;

// Recorded series as a table for a file: a comment line with the recorder's title, a header row
// and one row per recorded time.
namespace RecordTable {

struct Column {
    QString name;
    const RecordSeries* series;
};

// Columns: time_s, then one per series in the given order with its recorded values (never the
// display offsets). Series that share a time share a row; a series without a value at a row's
// time (it started later, or lost its oldest points sooner) leaves its field empty there.
void write(const QString& title, const QVector<Column>& columns, CsvWriter& csv);

} // namespace RecordTable

#endif // RECORDTABLE_H
