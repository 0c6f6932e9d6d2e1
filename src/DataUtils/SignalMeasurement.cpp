/*
 * Computes a block's statistics in two passes, since the noise needs the finished average.
 */
#include "SignalMeasurement.h"

#include <cmath>
#include <limits>

SignalMeasurement::SignalMeasurement() = default;

SignalMeasurement::~SignalMeasurement() = default;

void SignalMeasurement::input(const QVector<double>* samples) {
    if (!samples || samples->isEmpty()) {
        average = min = max = noise = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const double count = samples->size();
    average = 0.0;
    // Starting from a real sample instead of zero keeps max right for an all-negative block.
    min = max = samples->first();
    for (double sample : *samples) {
        average += sample;
        if (min > sample) {
            min = sample;
        }
        if (sample > max) {
            max = sample;
        }
    }
    average = average / count;

    double squares = 0.0;
    for (double sample : *samples) {
        squares += (average - sample) * (average - sample);
    }
    // For samples 1 and 3 the average is 2, squares is 2 and noise is 1.
    noise = std::sqrt(squares / count);
}
