#ifndef MULTIRECORDWIDGET_H
#define MULTIRECORDWIDGET_H

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QWidget>

class ExtendedPlot;
class MultiRecordWidgetChannel;
class QAction;
class QCloseEvent;
class QLabel;
class QShowEvent;
class QMenu;

// A strip chart of several series that share one time base. With a channel count the channels
// exist from the start; with 0 a channel is created by the first value recorded for it.
// One row: recordPrepare(), record() per channel, recordSubmit().
class MultiRecordWidget : public QWidget {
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

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void startRecording();
    void stopRecording();
    void clearRecord();
    void computeNoise();

private:
    bool fixedMode() const;
    bool offsetShown() const;
    MultiRecordWidgetChannel* createChannel(int index);
    bool hiddenByUser(int index) const;
    void zoomToValues();
    QString noiseOfChannels() const;

    ExtendedPlot* plot;
    QHash<int, MultiRecordWidgetChannel*> channels;
    unsigned channelCount;
    QElapsedTimer timer;
    double time = -1.0;
    double minValue;
    double maxValue;
    bool haveRange = false;
    double window;
    bool recording = false;
    bool hideOnClose;
    quint32 hiddenChannels = 0;
    QMenu* channelsMenu;
    QMenu* singleChannelMenu;
    QAction* showAllAction;
    QAction* offsetAction;
    QLabel* noiseDisplay;
};

#endif // MULTIRECORDWIDGET_H
