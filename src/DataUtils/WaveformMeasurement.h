#ifndef WAVEFORMMEASUREMENT_H
#define WAVEFORMMEASUREMENT_H

#include <limits>

class SignalMeasurement;

// Frequency, period, duty cycle, peak-to-peak and RMS of one block of samples, as an oscilloscope's
// automatic measurements show them. It builds on the statistics of the same block, which the
// caller has computed anyway: the extremes give the peak-to-peak and the mid level, the mean and
// the deviation give the RMS, so that only the frequency needs a pass over the samples.
//
// The frequency comes from the mean spacing of the rising crossings of the mid level, found
// with a hysteresis of a tenth of the peak-to-peak on either side so that noise on an edge does
// not count as more crossings. Each crossing is placed between two samples by linear
// interpolation. At least two full periods (three rising crossings) must lie in the block. The
// duty cycle is the share of those whole periods that the signal spends above the mid level.
class WaveformMeasurement {
public:
    // Fraction of the peak-to-peak between the mid level and either switching threshold.
    static constexpr double Hysteresis = 0.1;
    static constexpr double NotMeasured = std::numeric_limits<double>::quiet_NaN();
    // The share of the input range that a channel must swing to have a frequency, for the
    // oscilloscope and the command line alike: the converter's noise on a flat line is not a
    // signal.
    static constexpr double MinimumSwingOfRange = 0.01;

    // A block whose peak-to-peak stays below this many volts has no frequency, so that converter
    // noise on a flat line does not read as a signal. 0 (the default) accepts any swing.
    void setMinimumSwing(double volts);

    // samples: the block as the statistics saw it, display offset included; offset: that display
    // offset, which the RMS leaves out; sampleRate: samples per second. A block without samples,
    // or statistics that are not numbers, give NaN everywhere; a block holding a sample that is
    // not a finite number has no frequency.
    void input(const double* samples, int count, const SignalMeasurement& statistics, double offset,
               double sampleRate);

    bool hasFrequency() const;

    // Hertz and seconds; NaN without two full periods.
    double frequency = NotMeasured;
    double period = NotMeasured;
    // The share of a period spent above the mid level, 0 to 1; NaN without a frequency.
    double dutyCycle = NotMeasured;
    // Volts.
    double peakToPeak = NotMeasured;
    double rms = NotMeasured;

private:
    double minimumSwing = 0.0;
};

#endif // WAVEFORMMEASUREMENT_H
