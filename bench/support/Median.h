#ifndef MEDIAN_H
#define MEDIAN_H

#include <algorithm>
#include <cstddef>
#include <vector>

// The middle of the values, or the mean of the two middle ones for an even count; the benchmarks
// that repeat a run report it, so that one disturbed run does not move the figure.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

#endif // MEDIAN_H
