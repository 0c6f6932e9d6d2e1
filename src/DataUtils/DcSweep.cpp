#include "DcSweep.h"

#include <algorithm>

float DcSweep::begin(float first, float last, int count) {
    count = std::max(count, 1);
    output = first;
    stepsLeft = count;
    // One step measures the first output only; there is no distance between steps to divide.
    step = count > 1 ? (last - first) / float(count - 1) : 0.0f;
    stepIndex = 0;
    outputValues = QVector<double>(count, 0.0);
    inputValues = QVector<double>(count, 0.0);
    outputValues[0] = output;
    return output;
}

bool DcSweep::advance(float* next) {
    --stepsLeft;
    if (stepsLeft == 0)
        return false;
    output += step;
    outputValues[stepIndex + 1] = output;
    *next = output;
    return true;
}

void DcSweep::record(float input) {
    inputValues[stepIndex] = input;
    ++stepIndex;
}
