#ifndef CHANNELSELECTOR_H
#define CHANNELSELECTOR_H

#include "MeasuredChannel.h"

#include <QWidget>

#include <cstdint>

class DataSet;
class QComboBox;
class QLabel;

// Picks the oscilloscope channel that a reading, a recorder or a spectrum takes: "First channel
// on" (the default, which follows the channels as they are switched) or one channel. When the
// picked channel is off, a line below says which one stands in for it.
class ChannelSelector : public QWidget {
    Q_OBJECT
public:
    ChannelSelector(const QString& caption, int channels, uint32_t activeMask);

    // MeasuredChannel::FirstOn or a channel from 0.
    int choice() const;
    // The channel (from 0) read while the channels now on stay on; MeasuredChannel::None if none.
    int measuredChannel() const;
    // The stream of a capture that holds the chosen channel; MeasuredChannel::None without one.
    int streamIn(DataSet* capture) const;

    QComboBox* box() const;

public slots:
    // As the user would pick it in the box.
    void setChoice(int choice);
    void setActiveChannels(uint32_t mask);

signals:
    void choiceChanged(int choice);
    void measuredChannelChanged(int channel);

private slots:
    void boxChanged(int index);

private:
    void follow(int previousChannel);
    void updateFirstOnText();
    void updateNote();

    MeasuredChannel channel;
    uint32_t activeChannels;
    QComboBox* channelBox;
    QLabel* note;
};

#endif // CHANNELSELECTOR_H
