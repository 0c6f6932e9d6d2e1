#ifndef DCSWEEP_H
#define DCSWEEP_H

#include <QVector>

// The steps of a DC sweep: an output stepped in equal steps from a first to a last value, and
// the input measured at each step. The caller sets the pace: it sends each output, waits, and
// records the input that arrived last. Steps still to come hold (0, 0).
class DcSweep {
public:
    // Begins afresh with count steps (one at least) and returns the first output.
    float begin(float first, float last, int count);
    // True while a step waits for its input.
    bool measuring() const { return stepsLeft > 0; }
    // Ends the current step; true with the next step's output when one follows.
    bool advance(float* next);
    // The input of the step that advance() ended.
    void record(float input);

    const QVector<double>& outputs() const { return outputValues; }
    const QVector<double>& inputs() const { return inputValues; }

private:
    int stepsLeft = 0;
    int stepIndex = 0;
    float output = 0.0f;
    float step = 0.0f;
    QVector<double> outputValues;
    QVector<double> inputValues;
};

#endif // DCSWEEP_H
