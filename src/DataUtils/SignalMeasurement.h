#ifndef SIGNALMEASUREMENT_H
#define SIGNALMEASUREMENT_H

#include <QVector>

// Average, extremes and noise (population standard deviation) of one block of samples; the
// caller reads the members after input().
class SignalMeasurement {
public:
    SignalMeasurement();
    virtual ~SignalMeasurement();

    // A block without samples has no statistics: all four members become NaN.
    void input(const QVector<double>* samples);

    double average = 0.0;
    double min = 0.0;
    double max = 0.0;
    double noise = 0.0;
};

#endif // SIGNALMEASUREMENT_H
