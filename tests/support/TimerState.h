#ifndef TIMERSTATE_H
#define TIMERSTATE_H

class QObject;
class QTimer;

// A value control holds back its report to the board with a timer it owns itself (a direct
// child); nothing else emits that report. Once none of those timers runs and the events already
// posted are delivered, no throttled report, and so no throttled frame, can come any more: a
// check that nothing more arrives needs no time to pass.

// The throttle timer of a value control (anything with a valueChangedDelayed(float) signal);
// nullptr for anything else.
QTimer* throttleTimer(const QObject* control);

// Delivers the posted events, then tells whether the throttle of every value control in root
// (root itself included) stands still. False if root holds no value control at all, so that a
// check cannot pass on a window whose controls it failed to find.
bool throttlesAtRest(QObject* root);
// The same for the value controls of every window of the application.
bool everyThrottleAtRest();

// Lets a running timer run down until at most remainingMs are left, without delivering any
// event: the timer cannot fire meanwhile, however slow the machine, so a check can act on it
// part-way. False if the timer is not running.
bool runDownUndisturbed(const QTimer& timer, int remainingMs);

#endif // TIMERSTATE_H
