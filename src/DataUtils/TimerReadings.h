#ifndef TIMERREADINGS_H
#define TIMERREADINGS_H

#include <cstdint>

// One reading of the PWM input: the timer clock and, in its ticks, the period and the high time
// of the signal on the input. A period of 0 means that the board counted no edges.
class PWMInputReading {
public:
    // False, leaving the reading as it was, when the payload is too short for the three words.
    bool decode(const unsigned char* payload, int size);

    bool hasSignal() const { return period != 0; }
    double frequency() const;
    double dutyPercent() const;
    // How far the frequency moves with one tick more of period: the reading's resolution.
    double resolution() const;

    std::uint32_t clock = 0;
    std::uint32_t period = 0;
    std::uint32_t width = 0;
};

// One reading of the pulse counter: the frequency in whole hertz.
class PulseCounterReading {
public:
    // False, leaving the reading as it was, when the payload is too short for the word.
    bool decode(const unsigned char* payload, int size);

    double frequency() const { return hertz; }

private:
    std::uint32_t hertz = 0;
};

#endif // TIMERREADINGS_H
