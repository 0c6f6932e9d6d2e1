#ifndef BOARDHARDWARE_H
#define BOARDHARDWARE_H

#include <QtGlobal>

// What the simulated board is made of: its supply, converters, timer clock and USB link.
namespace BoardHardware {

constexpr quint32 SupplyMillivolts = 3300;
constexpr double FullScaleVolts = SupplyMillivolts * 0.001;
// The converters map 0 … FullScaleVolts onto 0 … CodeSpan; the largest code a 12-bit
// converter delivers is one less.
constexpr int CodeSpan = 4096;
constexpr int MaxCode = CodeSpan - 1;
constexpr double CodesPerVolt = CodeSpan / FullScaleVolts;

// Every timer of the board (sampling, PWM output, PWM input) counts this clock.
constexpr quint32 TimerClockHertz = 72000000;

// The generator's phase accumulator advances this often; its noise shape changes value at the
// same rate.
constexpr double GeneratorUpdateHertz = 1000000.0;

// A USB full-speed link carries about a megabyte a second of payload, a high-speed link about
// forty.
constexpr qint64 FullSpeedBytesPerSecond = 1000000;
constexpr qint64 HighSpeedBytesPerSecond = 40000000;

constexpr qint64 MicrosecondsPerSecond = 1000000;
constexpr double SecondsPerMicrosecond = 1e-6;

} // namespace BoardHardware

#endif // BOARDHARDWARE_H
