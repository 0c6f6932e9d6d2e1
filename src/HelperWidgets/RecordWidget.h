#ifndef RECORDWIDGET_H
#define RECORDWIDGET_H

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
    void record(float value);
    void record(float value, float timeStep);

private slots:
    void clearRecord() override;
    void computeNoise() override;

private:
    QVector<RecordTable::Column> recordedColumns() const override;

    const QString valueName;
    RecordSeries series;
    double time = 0.0;
    double minValue = InitialMinValue;
    double maxValue = InitialMaxValue;
};

#endif // RECORDWIDGET_H
