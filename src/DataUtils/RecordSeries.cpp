/*
 * Keeps recorded times and values in two parallel vectors that grow and shrink together, and
 * derives the deviation in two passes, the mean first, then the squared distances from it.
 */
#include "RecordSeries.h"

#include <cmath>

namespace {

// Kahan compensated summation.
class CompensatedSum {
public:
    void add(double value) {
        const double corrected = value - compensation;
        const double next = sum + corrected;
        // What the rounded addition gained beyond the requested amount; the next add() subtracts
        // it. Simplified algebraically this would be zero and the correction lost.
        compensation = (next - sum) - corrected;
        sum = next;
    }
    double total() const { return sum; }

private:
    double sum = 0.0;
    double compensation = 0.0;
};

} // namespace

RecordSeries::RecordSeries(int reserved) {
    timeValues.reserve(reserved);
    recordedValues.reserve(reserved);
}

void RecordSeries::append(double time, double value) {
    timeValues.append(time);
    recordedValues.append(value);
    if (timeValues.size() > Limit) {
        // Both vectors lose the same front points, so indexes stay paired: the 2001st append
        // leaves 1001.
        timeValues.remove(0, TrimCount);
        recordedValues.remove(0, TrimCount);
    }
}

void RecordSeries::clear() {
    timeValues.clear();
    recordedValues.clear();
}

bool RecordSeries::sampleDeviation(double* deviation) const {
    const int count = recordedValues.size();
    if (count < 2) {
        return false;
    }
    CompensatedSum sum;
    for (double value : recordedValues) {
        sum.add(value);
    }
    const double mean = sum.total() / count;
    CompensatedSum squares;
    for (double value : recordedValues) {
        squares.add((value - mean) * (value - mean));
    }
    *deviation = std::sqrt(squares.total() / (count - 1));
    return true;
}
