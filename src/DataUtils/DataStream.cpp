/*
 * Keeps one channel's samples in one of two vectors, chosen at construction and fixed from then
 * on, together with the display offset last applied. Double samples are stored with that offset
 * already added, and reading a single value subtracts it again; Bits samples are never shifted.
 * Only the latest offset is remembered, so an applied offset has to be removed before another one
 * is applied.
 */
#include "DataStream.h"

#include "DataConverter.h"
#include "VectorKernel.h"

#include <QQmlEngine>

#include <limits>

namespace {

struct AddToAll {
    VECTOR_KERNEL void run(double* values, int count, double amount) {
        for (int i = 0; i < count; ++i) {
            values[i] += amount;
        }
    }
};

void addToAll(double* values, int count, double amount) {
    runVectorised<AddToAll>(values, count, amount);
}

} // namespace

DataStream::DataStream(DataType kind, int length) : type(kind) {
    if (kind == Double) {
        doubles = std::make_unique<QVector<double>>(qMax(length, 0));
    } else {
        bits = std::make_unique<QVector<unsigned char>>(qMax(length, 0));
    }
    keepFromScriptEngine();
}

// Takes ownership of the vector; null is replaced by an empty one, so the vector of the stream's
// own kind always exists.
DataStream::DataStream(QVector<double>* samples)
    : type(Double), doubles(samples ? samples : new QVector<double>()) {
    keepFromScriptEngine();
}

DataStream::DataStream(QVector<unsigned char>* samples)
    : type(Bits), bits(samples ? samples : new QVector<unsigned char>()) {
    keepFromScriptEngine();
}

DataStream::~DataStream() = default;

// Streams handed to a script must survive the engine's garbage collector: their owner is the
// data set (or whoever made them), never the engine.
void DataStream::keepFromScriptEngine() {
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void DataStream::resize(int length) {
    if (type == Double) {
        doubles->resize(qMax(length, 0));
    } else {
        bits->resize(qMax(length, 0));
    }
}

DataStream::DataType DataStream::getType() const {
    return type;
}

QVector<double>* DataStream::getDouble() {
    return doubles.get();
}

QVector<unsigned char>* DataStream::getBits() {
    return bits.get();
}

double DataStream::getOffset() const {
    return appliedOffset;
}

// A Bits stream only records the offset, because adding it would corrupt the packed logic lines.
void DataStream::applyOffset(double offset) {
    if (type == Double && offset != 0.0) {
        addToAll(doubles->data(), doubles->size(), offset);
    }
    appliedOffset = offset;
}

void DataStream::removeOffset() {
    if (type == Double && appliedOffset != 0.0) {
        addToAll(doubles->data(), doubles->size(), -appliedOffset);
    }
    appliedOffset = 0.0;
}

void DataStream::convertCodes(DataConverter* converter, const unsigned char* data, int length,
                              int stride, double offset) {
    if (type != Double) {
        return;
    }
    // The converter adds the offset while converting, so the field is simply overwritten and no
    // second pass is needed.
    converter->fromDevice16BitStream(doubles.get(), data, length, stride, offset);
    appliedOffset = offset;
}

double DataStream::getDoubleValue(int i) {
    if (i < 0 || i >= length()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (type == Double) {
        // With 5.5 stored and an offset of 4.0 applied, the script sees the measured 1.5.
        return doubles->at(i) - appliedOffset;
    }
    return bits->at(i);
}

int DataStream::length() {
    return type == Double ? doubles->size() : bits->size();
}
