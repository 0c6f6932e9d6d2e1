#ifndef DATAAVERAGING_H
#define DATAAVERAGING_H

#include <QVector>

#include <algorithm>
#include <cstdint>

// Block averaging of whole vectors: the result is the element-wise mean of the last complete
// block of `depth` inputs (depth 0 or 1 passes every input through). Storage is reused until
// the input length changes.
template <typename T> class DataAveraging {
public:
    explicit DataAveraging(unsigned int blockDepth) : depth(blockDepth) {}

    void setAveraging(unsigned int blockDepth) { depth = blockDepth; }

    void reset() {
        count = 0;
        sums.fill(T(0));
    }

    void commit(const QVector<T>* input) {
        if (!input) {
            return;
        }
        const int length = input->size();
        if (length != sums.size()) {
            sums.fill(T(0), length);
            result.fill(T(0), length);
            count = 0;
        }
        const T* value = input->constData();
        // A depth of 0 or 1 passes every input through, also when inputs of a deeper block are
        // pending: those belong to a block that is no longer being built.
        if (depth <= 1) {
            if (count > 0)
                reset();
            std::copy(value, value + length, result.data());
            return;
        }
        T* sum = sums.data();
        for (int i = 0; i < length; ++i) {
            sum[i] += value[i];
        }
        ++count;
        if (count >= depth) {
            completeBlock();
        }
    }

    QVector<T>* getResult() { return &result; }
    // Inputs of the current block, not yet part of a result.
    std::uint32_t pendingInputs() const { return count; }

private:
    void completeBlock() {
        T* mean = result.data();
        const T* sum = sums.constData();
        const T inputs = static_cast<T>(count);
        for (int i = 0; i < sums.size(); ++i) {
            mean[i] = sum[i] / inputs;
        }
        sums.fill(T(0));
        count = 0;
    }

    QVector<T> sums;
    QVector<T> result;
    std::uint32_t count = 0;
    std::uint32_t depth;
};

#endif // DATAAVERAGING_H
