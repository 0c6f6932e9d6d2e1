#ifndef RECORDWIDGET_H
#define RECORDWIDGET_H

#include "RecordSeries.h"

#include <QString>
#include <QWidget>

class ExtendedPlot;
class QCloseEvent;
class QLabel;
class QShowEvent;

// A strip chart of one value series, recorded while "Start" is on; the view follows the newest
// points unless the user has zoomed.
class RecordWidget : public QWidget {
    Q_OBJECT
public:
    RecordWidget(QString title, QString yLabel, bool hideOnClose, double window);

public slots:
    void record(float value);
    void record(float value, float timeStep);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void startRecording();
    void stopRecording();
    void clearRecord();
    void computeNoise();

private:
    ExtendedPlot* plot;
    RecordSeries series;
    double time = 0.0;
    double minValue;
    double maxValue;
    double window;
    bool recording = false;
    bool hideOnClose;
    QLabel* noiseDisplay;
};

#endif // RECORDWIDGET_H
