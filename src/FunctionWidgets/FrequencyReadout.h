#ifndef FREQUENCYREADOUT_H
#define FREQUENCYREADOUT_H

#include <QString>

// A measured frequency as the PWM input and the pulse counter show it: the unit steps from Hz to
// kHz and MHz while the number is above 1000, and goes no further than MHz.
class FrequencyReadout {
public:
    explicit FrequencyReadout(double hertz);

    // The number in fixed notation with 3 decimals, right-aligned in 7 characters.
    QString number() const;
    QString unit() const;
    // Another quantity in hertz brought to the same unit, step for step like the frequency.
    double inUnit(double hertz) const;

private:
    double value;
    int steps = 0;
};

#endif // FREQUENCYREADOUT_H
