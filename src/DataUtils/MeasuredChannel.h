#ifndef MEASUREDCHANNEL_H
#define MEASUREDCHANNEL_H

#include <QtGlobal>

class DataSet;

// Which of the oscilloscope's channels a reading is taken from: the first channel switched on,
// until the user picks one. A picked channel that is switched off gives way to the first channel
// on, and is measured again once it is back on.
class MeasuredChannel {
public:
    // The choice that follows the first channel on.
    static constexpr int FirstOn = -1;
    // No channel is on, or the capture holds none to measure.
    static constexpr int None = -1;

    explicit MeasuredChannel(int channels);

    // FirstOn or a channel from 0; anything else is taken as FirstOn.
    void pick(int choice);
    int choice() const;
    int channels() const;

    // The channel (from 0) measured while the channels of the mask are on; None without one.
    int channelAmong(quint32 activeMask) const;
    // Whether the picked channel is off in the mask, so that another stands in for it.
    bool standsIn(quint32 activeMask) const;
    // The stream of a capture to measure: the picked channel's, or the first stream when the
    // capture does not hold the picked one; None for a capture without streams.
    int streamIn(DataSet* capture) const;

private:
    int channelCount;
    int picked = FirstOn;
};

#endif // MEASUREDCHANNEL_H
