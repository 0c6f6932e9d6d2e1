#include "RecordTable.h"

#include "CsvWriter.h"
#include "RecordSeries.h"

#include <limits>

namespace {

// Times to the microsecond, values as finely as the single-precision readings they come from.
constexpr int TimeDecimals = 6;
constexpr int ValueDecimals = 6;

// The earliest time not yet written of any series; false once every series is written.
bool nextTime(const QVector<RecordTable::Column>& columns, const QVector<int>& next, double* time) {
    bool found = false;
    *time = std::numeric_limits<double>::infinity();
    for (int i = 0; i < columns.size(); ++i) {
        const QVector<double>& times = columns[i].series->times();
        if (next[i] < times.size() && times[next[i]] < *time) {
            *time = times[next[i]];
            found = true;
        }
    }
    return found;
}

} // namespace

namespace RecordTable {

void write(const QString& title, const QVector<Column>& columns, CsvWriter& csv) {
    csv.comment(title);
    csv.field(QStringLiteral("time_s"));
    for (const Column& column : columns) {
        csv.field(column.name);
    }
    csv.endRecord();

    // Each series' times only grow, so merging them in order visits every point once.
    QVector<int> next(columns.size(), 0);
    double time;
    while (nextTime(columns, next, &time)) {
        csv.field(time, TimeDecimals);
        for (int i = 0; i < columns.size(); ++i) {
            const RecordSeries& series = *columns[i].series;
            if (next[i] < series.size() && series.times()[next[i]] == time) {
                csv.field(series.values()[next[i]], ValueDecimals);
                ++next[i];
            } else {
                csv.emptyField();
            }
        }
        csv.endRecord();
    }
}

} // namespace RecordTable
