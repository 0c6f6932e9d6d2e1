/*
 * Measures a stream on its first request after reset() and answers later requests from the stored
 * result; of() returns null until reset() has supplied a capture.
 */
#include "StreamStatistics.h"

#include "DataSet.h"
#include "DataStream.h"

void StreamStatistics::reset(DataSet* set) {
    capture = set;
    const int streams = set->length();
    // This only grows, so of() checks its index against computed, which has exactly one flag per
    // stream.
    if (measurements.size() < streams) {
        measurements.resize(streams);
    }
    computed.fill(false, streams);
}

const SignalMeasurement* StreamStatistics::of(int stream) {
    if (capture == nullptr || stream < 0 || stream >= computed.size()) {
        return nullptr;
    }
    DataStream* data = capture->getData(stream);
    if (data == nullptr || data->getType() != DataStream::Double || data->getDouble()->isEmpty()) {
        return nullptr;
    }
    if (!computed[stream]) {
        measurements[stream].input(data->getDouble());
        computed[stream] = true;
    }
    return &measurements[stream];
}
