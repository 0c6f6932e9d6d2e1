#ifndef CHANNELREADINGS_H
#define CHANNELREADINGS_H

#include <QMetaType>

#include <limits>

// What the oscilloscope read from the channel its "Measurement" tab measures, for one capture:
// the voltages as measured, without the display offset that stacks the traces.
struct ChannelReadings {
    static constexpr double NotMeasured = std::numeric_limits<double>::quiet_NaN();

    // From 0.
    int channel = 0;
    // Volts.
    double average = NotMeasured;
    double min = NotMeasured;
    double max = NotMeasured;
    double noise = NotMeasured;
    double peakToPeak = NotMeasured;
    double rms = NotMeasured;
    // Hertz, seconds and the share of a period spent high (0 to 1); NaN without two periods.
    double frequency = NotMeasured;
    double period = NotMeasured;
    double dutyCycle = NotMeasured;
};

Q_DECLARE_METATYPE(ChannelReadings)

#endif // CHANNELREADINGS_H
