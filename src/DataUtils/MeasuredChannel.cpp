/*
 * Works out the channel or capture stream to measure afresh on each query from the stored pick,
 * which stays put while its channel is off and so applies again when the channel returns.
 */
#include "MeasuredChannel.h"

#include "DataSet.h"

MeasuredChannel::MeasuredChannel(int channels) : channelCount(channels) {}

void MeasuredChannel::pick(int choice) {
    picked = choice >= 0 && choice < channelCount ? choice : FirstOn;
}

int MeasuredChannel::choice() const {
    return picked;
}

int MeasuredChannel::channels() const {
    return channelCount;
}

int MeasuredChannel::channelAmong(quint32 activeMask) const {
    // FirstOn is tested before the shift, because shifting by -1 is undefined.
    if (picked != FirstOn && (activeMask & (1u << picked)) != 0) {
        return picked;
    }
    for (int channel = 0; channel < channelCount; ++channel) {
        if ((activeMask & (1u << channel)) != 0) {
            return channel;
        }
    }
    return None;
}

bool MeasuredChannel::standsIn(quint32 activeMask) const {
    return picked != FirstOn && (activeMask & (1u << picked)) == 0;
}

int MeasuredChannel::streamIn(DataSet* capture) const {
    const int streams = capture->length();
    if (streams == 0) {
        return None;
    }
    if (picked != FirstOn) {
        for (int stream = 0; stream < streams; ++stream) {
            // Captures number channels from 1 and picks count from 0, so pick 2 matches number 3.
            if (capture->channelNumber(stream) == picked + 1) {
                return stream;
            }
        }
    }
    return 0;
}
