#ifndef STREAMSTATISTICS_H
#define STREAMSTATISTICS_H

#include "SignalMeasurement.h"

#include <QVector>

class DataSet;

// The statistics of a capture's streams, each computed once however many readings take it: the
// oscilloscope's readings, its recorder and its spectrum may all read the same channel.
class StreamStatistics {
public:
    // Forgets the previous capture's statistics; the buffers are kept.
    void reset(DataSet* capture);
    // Statistics of stream i as stored, display offset included; null when the stream holds no
    // voltages (a digital stream, an empty one, or none at i).
    const SignalMeasurement* of(int stream);

private:
    DataSet* capture = nullptr;
    QVector<SignalMeasurement> measurements;
    QVector<bool> computed;
};

#endif // STREAMSTATISTICS_H
