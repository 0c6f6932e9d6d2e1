#ifndef AUTOSETPROCEDURE_H
#define AUTOSETPROCEDURE_H

#include "AutosetAnalysis.h"

// The order of the captures that Auto takes, and what it sets at the end. It looks at the
// fastest rate first, where nothing the board can show aliases, then, if the signal was too slow
// to show two periods, at a rate slow enough to show down to a few tens of hertz with ten samples
// a period or more for anything the fast capture missed, and, if that capture only saw the
// signal move, at one slow enough for a few hertz. A signal found with few samples a period is
// looked at once more at the rate chosen for it, if that is faster. Every capture is in auto
// trigger mode, so that one always comes; at most four are taken.
class AutosetProcedure {
public:
    // The samples every search capture asks for: enough for two periods at the fastest rate
    // down to about 5 kHz, few enough for the board's memory with all four channels on.
    static constexpr int SearchBuffer = 4096;
    static constexpr int MostCaptures = 4;
    // A signal without a period is shown over this time, in auto trigger mode.
    static constexpr double FlatSignalSeconds = 0.1;

    // userBuffer: the buffer size the user set, which the result keeps where it can; memoryLimit:
    // the samples a channel gets at most with the channels that are on; timerClock: the board's
    // sampling clock, which it divides by a whole number.
    AutosetProcedure(int userBuffer, int memoryLimit, double timerClock);

    // The capture to take next.
    const AutosetPlan& nextCapture() const { return next; }
    // Takes the capture of the trigger channel; true if another is needed (nextCapture()), false
    // when the procedure is done (finding(), result()).
    bool take(const double* samples, int count, double sampleRate, double minimumSwing);

    int captures() const { return taken; }
    const AutosetFinding& finding() const { return found; }
    // The settings to run with: normal trigger mode for a periodic signal, auto trigger mode for
    // a signal without a period.
    const AutosetPlan& result() const { return final; }
    double triggerLevel() const { return (found.minimum + found.maximum) / 2.0; }

private:
    enum class Step { Fast, Medium, Slow, Refine };

    bool finish(const AutosetFinding& finding);
    void search(Step step, double rate);

    int userBuffer;
    int memoryLimit;
    double timerClock;
    Step step = Step::Fast;
    int taken = 0;
    AutosetPlan next;
    AutosetPlan final;
    AutosetFinding found;
};

#endif // AUTOSETPROCEDURE_H
