#ifndef CROSSINGTABLE_H
#define CROSSINGTABLE_H

#include <QtGlobal>

#include <vector>

class BoardSignal;

// Where a periodic signal crosses a trigger level within one period, so that the oscilloscope
// finds its next trigger event without walking through every sample up to it.
class CrossingTable {
public:
    // The trigger's edge bits, as the oscilloscope's edge command carries them.
    enum Edge { Rising = 1, Falling = 2 };

    // Rebuilds the table unless it already describes this signal, level and edges.
    void update(const BoardSignal& signal, double levelVolts, int edges);
    // The first crossing strictly after the given time, or infinity when there is none.
    double nextAfter(double seconds) const;

    // Whether the step from one value to the next crosses the level on one of the edges.
    static bool crosses(double before, double after, double levelVolts, int edges);

private:
    void rebuild(const BoardSignal& signal);
    void addCrossing(const BoardSignal& signal, double from, double to, double valueFrom,
                     double valueTo);

    std::vector<double> phases;
    double hertz = 0.0;
    double level = 0.0;
    int edgeMask = 0;
    quint64 revision = 0;
    const BoardSignal* source = nullptr;
};

#endif // CROSSINGTABLE_H
