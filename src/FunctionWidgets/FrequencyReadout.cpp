/*
 * Scales a frequency once, on construction, and keeps the number of steps taken, which selects the
 * unit text and lets a second quantity be scaled to match.
 */
#include "FrequencyReadout.h"

namespace {

const char* const Units[] = {"Hz", "kHz", "MHz"};
constexpr int LargestStep = 2;
constexpr double StepUpAbove = 1000.0;
constexpr double StepFactor = 0.001;
constexpr int FieldWidth = 7;
constexpr int Decimals = 3;

} // namespace

FrequencyReadout::FrequencyReadout(double hertz) : value(hertz) {
    // Exactly 1000 stays in Hz, while 2500000 takes two steps and reads 2.500 MHz.
    while (value > StepUpAbove && steps < LargestStep) {
        value *= StepFactor;
        ++steps;
    }
}

QString FrequencyReadout::number() const {
    return QString("%1").arg(value, FieldWidth, 'f', Decimals);
}

QString FrequencyReadout::unit() const {
    return QString::fromLatin1(Units[steps]);
}

double FrequencyReadout::inUnit(double hertz) const {
    for (int step = 0; step < steps; ++step)
        hertz *= StepFactor;
    return hertz;
}
