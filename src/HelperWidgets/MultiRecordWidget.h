#ifndef MULTIRECORDWIDGET_H
#define MULTIRECORDWIDGET_H

#include "RecordClock.h"
#include "Recorder.h"

#include <QHash>
#include <QString>

class MultiRecordWidgetChannel;
class QAction;
class QMenu;

// A strip chart of several series that share one time base. With a channel count the channels
// exist from the start; with 0 a channel is created by the first value recorded for it.
// One row: recordPrepare(), record() per channel, recordSubmit().
class MultiRecordWidget : public Recorder {
    Q_OBJECT
public:
    MultiRecordWidget(QString title, QString yLabel, bool hideOnClose, double window,
                      unsigned channelCount);

    void setChannelVisibility(int index, bool visible);

public slots:
    void recordPrepare();
    void recordPrepare(float timeStep);
    void record(float value, int slot);
    void recordSubmit();
    void recordSimple(float value);
    void showAll();
    void hideAll();
    void enableOffset(bool on);

private slots:
    void clearRecord() override;
    void computeNoise() override;

private:
    QVector<RecordTable::Column> recordedColumns() const override;
    static QString channelName(int index);
    bool fixedMode() const;
    bool offsetShown() const;
    MultiRecordWidgetChannel* createChannel(int index);
    bool hiddenByUser(int index) const;
    void zoomToValues();
    QString noiseOfChannels() const;

    QHash<int, MultiRecordWidgetChannel*> channels;
    unsigned channelCount;
    RecordClock clock;
    // The time of the current row, negative while there is none.
    static constexpr double NoRow = -1.0;
    double time = NoRow;
    double minValue = InitialMinValue;
    double maxValue = InitialMaxValue;
    bool haveRange = false;
    quint32 hiddenChannels = 0;
    QMenu* channelsMenu;
    QMenu* singleChannelMenu;
    QAction* showAllAction;
    QAction* offsetAction;
};

#endif // MULTIRECORDWIDGET_H
