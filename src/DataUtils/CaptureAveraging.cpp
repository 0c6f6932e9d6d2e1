#include "CaptureAveraging.h"

#include "DataStream.h"

#include <algorithm>

namespace {

// A stream's type and length in one number: a Double and a Bits stream of one length differ.
int streamShape(DataStream* stream) {
    return stream->length() * 2 + (stream->getType() == DataStream::Bits ? 1 : 0);
}

} // namespace

bool CaptureAveraging::Layout::operator==(const Layout& other) const {
    return streams == other.streams && samples == other.samples &&
           samplingFrequency == other.samplingFrequency && fullScale == other.fullScale;
}

CaptureAveraging::CaptureAveraging() : averaging(0) {}

void CaptureAveraging::setDepth(unsigned int newDepth) {
    if (depth == 0 && newDepth > 0) {
        averaging.reset();
        haveMean = false;
    }
    averaging.setAveraging(newDepth);
    depth = newDepth;
}

unsigned int CaptureAveraging::getDepth() const {
    return depth;
}

void CaptureAveraging::average(DataSet* set, double fullScale) {
    if (depth == 0 || set == nullptr) {
        return;
    }
    follow(set, fullScale);
    gather(set);
    averaging.commit(&input);
    if (averaging.pendingInputs() == 0) {
        haveMean = true;
    }
    if (haveMean) {
        scatter(set);
    }
}

// A new layout makes the old mean meaningless: captures are shown as they come until a block of
// the new one is complete. A new offset scheme only starts a new block; the mean, in measured
// volts, is shown with the new offsets meanwhile.
void CaptureAveraging::follow(DataSet* set, double fullScale) {
    current.streams.clear();
    for (int i = 0; i < set->length(); ++i) {
        current.streams.append(streamShape(set->getData(i)));
    }
    current.samples = set->getXAxis()->size();
    current.samplingFrequency = set->getSamplingFrequency();
    current.fullScale = fullScale;
    if (!(current == layout)) {
        std::swap(layout, current);
        averaging.reset();
        haveMean = false;
    } else if (set->getOffsetCalculation() != scheme) {
        averaging.reset();
    }
    scheme = set->getOffsetCalculation();
}

// The measured volts of every analog stream, one after the other, then the x axis.
void CaptureAveraging::gather(DataSet* set) {
    int total = set->getXAxis()->size();
    for (int i = 0; i < set->length(); ++i) {
        DataStream* stream = set->getData(i);
        if (stream->getType() == DataStream::Double) {
            total += stream->length();
        }
    }
    input.resize(total);
    double* next = input.data();
    for (int i = 0; i < set->length(); ++i) {
        DataStream* stream = set->getData(i);
        if (stream->getType() != DataStream::Double) {
            continue;
        }
        const double offset = stream->getOffset();
        for (double sample : qAsConst(*stream->getDouble())) {
            *next++ = sample - offset;
        }
    }
    std::copy(set->getXAxis()->constBegin(), set->getXAxis()->constEnd(), next);
}

void CaptureAveraging::scatter(DataSet* set) {
    const double* mean = averaging.getResult()->constData();
    for (int i = 0; i < set->length(); ++i) {
        DataStream* stream = set->getData(i);
        if (stream->getType() != DataStream::Double) {
            continue;
        }
        const double offset = stream->getOffset();
        for (double& sample : *stream->getDouble()) {
            sample = *mean++ + offset;
        }
    }
    std::copy(mean, mean + set->getXAxis()->size(), set->getXAxis()->data());
}
