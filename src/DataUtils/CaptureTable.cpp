/*
 * Writes a data set as CSV: a comment with the capture settings, a header naming the columns, then
 * one record for each x axis entry. The header and the rows walk the streams by the same index, so
 * that each value falls under its own column name. Changing the order or skipping a stream in one
 * needs the same change in the other.
 */
#include "CaptureTable.h"

#include "CsvWriter.h"
#include "DataSet.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <cmath>

namespace {

// Volts to the microvolt, finer than any converter step; settings as their controls show them.
constexpr int VoltDecimals = 6;
constexpr int LevelDecimals = 3;
constexpr int PositionDecimals = 1;
constexpr int RateDecimals = 0;
constexpr double KilohertzToHertz = 1000.0;
constexpr double FractionToPercent = 100.0;
// Times are written to a thousandth of the sample interval, so that the sub-sample trigger
// correction survives.
constexpr double StepsPerSample = 1000.0;
constexpr int MaximumTimeDecimals = 12;

// Decimals of a time in ms that resolve a thousandth of the interval 1 / samplesPerMillisecond.
int timeDecimals(double samplesPerMillisecond) {
    // Negated so that NaN also ends here instead of reaching the logarithm.
    if (!(samplesPerMillisecond > 0.0)) {
        return MaximumTimeDecimals;
    }
    // At 1000 samples per ms the step is 0.000001 ms, which gives 6 decimals; at 0.0005 the
    // logarithm is negative and the bound makes it 0.
    const double decimals = std::ceil(std::log10(samplesPerMillisecond * StepsPerSample));
    return int(qBound(0.0, decimals, double(MaximumTimeDecimals)));
}

QString settingsComment(const CaptureSettings& settings) {
    return QStringLiteral("sample rate %1 Hz; trigger level %2 V; trigger channel CH%3; "
                          "trigger position %4 %")
        .arg(QString::number(settings.samplingFrequency * KilohertzToHertz, 'f', RateDecimals),
             QString::number(settings.triggerLevel, 'f', LevelDecimals),
             QString::number(settings.triggerChannel + 1),
             QString::number(settings.triggerPosition * FractionToPercent, 'f', PositionDecimals));
}

void writeHeader(DataSet* set, CsvWriter& csv) {
    csv.field(QStringLiteral("time_ms"));
    for (int i = 0; i < set->length(); ++i) {
        const bool analog = set->getData(i)->getType() == DataStream::Double;
        csv.field(QStringLiteral("CH%1_%2").arg(set->channelNumber(i)).arg(analog ? "V" : "bits"));
    }
    csv.endRecord();
}

void writeSample(DataStream* stream, int row, CsvWriter& csv) {
    if (stream->getType() == DataStream::Double) {
        const QVector<double>& volts = *stream->getDouble();
        if (row < volts.size()) {
            // Takes the display offset out again: a stored 3.2 with offset 2 is written as
            // 1.200000.
            csv.field(volts[row] - stream->getOffset(), VoltDecimals);
            return;
        }
    } else {
        const QVector<unsigned char>& bytes = *stream->getBits();
        if (row < bytes.size()) {
            csv.field(int(bytes[row]));
            return;
        }
    }
    // Reached by either type of stream when it is shorter than the x axis; the empty field keeps
    // the later columns in place.
    csv.emptyField();
}

} // namespace

namespace CaptureTable {

void write(DataSet* set, CsvWriter& csv) {
    csv.comment(settingsComment(set->captureSettings()));
    writeHeader(set, csv);
    const QVector<double>& times = *set->getXAxis();
    const int decimals = timeDecimals(set->captureSettings().samplingFrequency);
    // The x axis alone sets the number of rows, so samples beyond its end are not written.
    for (int row = 0; row < times.size(); ++row) {
        csv.field(times[row], decimals);
        for (int i = 0; i < set->length(); ++i) {
            writeSample(set->getData(i), row, csv);
        }
        csv.endRecord();
    }
}

} // namespace CaptureTable
