/*
 * Writes timed readings as CSV rows, with writeHeader() called first to name the columns append()
 * fills. Both end a row the same way and gather failures in ok, which a later good row does not
 * restore.
 */
#include "ReadingLog.h"

#include "CsvWriter.h"

#include <QDateTime>
#include <QFileDevice>

#include <cmath>

namespace {

const char* const TimeColumn = "time";
const char* const ElapsedColumn = "elapsed_s";
constexpr int ElapsedDecimals = 6;
// Volts to the microvolt, finer than any converter step.
constexpr int ValueDecimals = 6;

} // namespace

ReadingLog::ReadingLog(QIODevice* output, const QStringList& columns,
                       const QVector<int>& valueDecimals)
    : device(output), names(columns), decimals(valueDecimals) {}

void ReadingLog::writeHeader() {
    CsvWriter csv(device);
    csv.field(QString::fromLatin1(TimeColumn));
    csv.field(QString::fromLatin1(ElapsedColumn));
    for (const QString& name : names)
        csv.field(name);
    csv.endRecord();
    ok = ok && csv.isOk();
    endRow();
}

void ReadingLog::append(const QDateTime& wallClock, double elapsedSeconds,
                        const QVector<double>& values) {
    CsvWriter csv(device);
    // The conversion makes the ISO text carry its UTC offset, such as +02:00; a plain local time
    // would print without one.
    csv.field(wallClock.toOffsetFromUtc(wallClock.offsetFromUtc()).toString(Qt::ISODateWithMs));
    csv.field(elapsedSeconds, ElapsedDecimals);
    // The names set the row's length: a missing or NaN value becomes an empty field, so later
    // columns stay aligned, and surplus values are ignored.
    for (int i = 0; i < names.size(); ++i) {
        if (i < values.size() && !std::isnan(values[i]))
            csv.field(values[i], i < decimals.size() ? decimals[i] : ValueDecimals);
        else
            csv.emptyField();
    }
    csv.endRecord();
    ok = ok && csv.isOk();
    endRow();
}

// Only a file holds data that a flush could lose; other devices take each row as it comes.
void ReadingLog::endRow() {
    if (auto* file = qobject_cast<QFileDevice*>(device)) {
        if (!file->flush())
            ok = false;
    }
}
