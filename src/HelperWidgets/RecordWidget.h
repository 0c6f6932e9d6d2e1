#ifndef RECORDWIDGET_H
#define RECORDWIDGET_H

#include "RecordClock.h"
#include "RecordSeries.h"
#include "Recorder.h"

#include <QString>

// A strip chart of one value series, recorded while "Start" is on; the view follows the newest
// points unless the user has zoomed.
class RecordWidget : public Recorder {
    Q_OBJECT
public:
    RecordWidget(QString title, QString yLabel, bool hideOnClose, double window);

public slots:
    // At the real time since the previous point.
    void record(float value);
    // At the time the previous steps add up to; this one's step follows the point.
    void record(float value, float timeStep);

private slots:
    void clearRecord() override;
    void computeNoise() override;

private:
    QVector<RecordTable::Column> recordedColumns() const override;
    void addPoint(float value);

    const QString valueName;
    RecordSeries series;
    RecordClock clock;
    double minValue = InitialMinValue;
    double maxValue = InitialMaxValue;
};

#endif // RECORDWIDGET_H
