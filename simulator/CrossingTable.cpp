#include "CrossingTable.h"

#include "BoardSignal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Coarse enough to build in a blink, fine enough that two crossings of the slowest edges of
// the board's signals (a PWM pulse of one thousandth of its period) never share a step.
constexpr int GridSteps = 4096;
// Halving a grid step this often leaves the crossing far below a sample of any rate.
constexpr int RefinementSteps = 40;

} // namespace

bool CrossingTable::crosses(double before, double after, double levelVolts, int edges) {
    const bool rising = (edges & Rising) && before < levelVolts && levelVolts <= after;
    const bool falling = (edges & Falling) && before > levelVolts && levelVolts >= after;
    return rising || falling;
}

void CrossingTable::update(const BoardSignal& signal, double levelVolts, int edges) {
    if (source == &signal && revision == signal.revision() && level == levelVolts &&
        edgeMask == edges)
        return;
    source = &signal;
    revision = signal.revision();
    level = levelVolts;
    edgeMask = edges;
    hertz = signal.frequency();
    rebuild(signal);
}

double CrossingTable::nextAfter(double seconds) const {
    if (phases.empty())
        return std::numeric_limits<double>::infinity();
    const double position = seconds * hertz;
    double cycle = std::floor(position);
    auto next = std::upper_bound(phases.begin(), phases.end(), position - cycle);
    // Rounding may put a crossing computed from the phase on or before the given time; the next
    // one is then the answer.
    for (;;) {
        if (next == phases.end()) {
            next = phases.begin();
            cycle += 1.0;
        }
        const double time = (cycle + *next) / hertz;
        if (time > seconds)
            return time;
        ++next;
    }
}

void CrossingTable::rebuild(const BoardSignal& signal) {
    phases.clear();
    if (!signal.isPeriodic() || edgeMask == 0)
        return;
    double previous = signal.voltsAtPhase(0.0);
    const double first = previous;
    for (int step = 1; step <= GridSteps; ++step) {
        // The end of the period is its start: a jump there belongs to the last step.
        const double value =
            step == GridSteps ? first : signal.voltsAtPhase(double(step) / GridSteps);
        if (crosses(previous, value, level, edgeMask))
            addCrossing(signal, double(step - 1) / GridSteps, double(step) / GridSteps, previous,
                        value);
        previous = value;
    }
    std::sort(phases.begin(), phases.end());
}

void CrossingTable::addCrossing(const BoardSignal& signal, double from, double to, double valueFrom,
                                double valueTo) {
    const bool rising = valueFrom < valueTo;
    double low = from;
    double high = to;
    for (int i = 0; i < RefinementSteps; ++i) {
        const double middle = 0.5 * (low + high);
        const double value = signal.voltsAtPhase(middle);
        const bool beforeCrossing = rising ? value < level : value > level;
        if (beforeCrossing)
            low = middle;
        else
            high = middle;
    }
    phases.push_back(high >= 1.0 ? high - 1.0 : high);
}
