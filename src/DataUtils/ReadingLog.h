#ifndef READINGLOG_H
#define READINGLOG_H

#include <QStringList>
#include <QVector>

class QDateTime;
class QIODevice;

// A log of readings as comma-separated values: a header with the wall-clock time, the elapsed
// seconds and each value's name with its unit, then one row per reading. Each row reaches the
// device whole and is flushed at once, so that a log cut short by a crash or a pulled plug holds
// every reading taken before.
class ReadingLog {
public:
    // columns: the values' names with their units, such as "V1_V". decimals: each value's
    // number of decimals, in the order of the columns; a column without one gets six, volts to
    // the microvolt.
    ReadingLog(QIODevice* device, const QStringList& columns, const QVector<int>& decimals = {});

    void writeHeader();
    // The wall-clock time in ISO 8601 with milliseconds and the UTC offset, the elapsed seconds
    // to the microsecond, then the values in the order of the columns; a NaN leaves its field
    // empty, as a reading that lacks the value.
    void append(const QDateTime& wallClock, double elapsedSeconds, const QVector<double>& values);
    // False once a write or a flush failed.
    bool isOk() const { return ok; }

private:
    void endRow();

    QIODevice* device;
    QStringList names;
    QVector<int> decimals;
    bool ok = true;
};

#endif // READINGLOG_H
