#ifndef VALUECONTROLTHROTTLE_H
#define VALUECONTROLTHROTTLE_H

// The value controls report every change at once for the display and, for the board, at most
// one change per this many milliseconds while the user moves them: the value of that moment,
// and the last value at most this long after the move.
constexpr int ValueControlThrottleMs = 200;

#endif // VALUECONTROLTHROTTLE_H
