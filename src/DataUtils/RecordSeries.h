#ifndef RECORDSERIES_H
#define RECORDSERIES_H

#include <QVector>

// The points of one recorded series, as recorded (never shifted, so that they can be shown with
// any display offset and returned exactly). Kept to a bounded length: once the series grows past
// Limit points its oldest TrimCount points go at once, so trimming happens rarely.
class RecordSeries {
public:
    static constexpr int Limit = 2000;
    static constexpr int TrimCount = 1000;

    explicit RecordSeries(int reserved = 0);

    void append(double time, double value);
    void clear();
    int size() const { return timeValues.size(); }
    const QVector<double>& times() const { return timeValues; }
    const QVector<double>& values() const { return recordedValues; }

    // Sample standard deviation (divisor n - 1) of the values, summed with Kahan compensation so
    // that long records of nearly equal values keep their precision. False for fewer than two
    // values, which have no deviation.
    bool sampleDeviation(double* deviation) const;

private:
    QVector<double> timeValues;
    QVector<double> recordedValues;
};

#endif // RECORDSERIES_H
