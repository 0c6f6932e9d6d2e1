#include "DataConverter.h"

#include "Protocol.h"
#include "VectorKernel.h"

#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The frequency code: two unit bits above fourteen value bits.
constexpr double KiloHertzFrom = 10000.0;
constexpr double MegaHertzFrom = 10000000.0;
constexpr double FrequencyCodeLimit = 1000000000.0;
constexpr unsigned int KiloHertzUnit = 0x4000;
constexpr unsigned int MegaHertzUnit = 0x8000;
constexpr unsigned int FrequencyValueMask = 0x3FFF;

struct UnitPrefix {
    double from;
    double scale;
    const char* prefix;
};

constexpr UnitPrefix UnitPrefixes[] = {
    {1e9, 1e-9, "G"}, {1e6, 1e-6, "M"},     {1e3, 0.001, "k"},
    {1.0, 1.0, ""},   {0.001, 1000.0, "m"}, {1e-6, 1e6, "u"},
};
constexpr const char* NoPrefix = "";

constexpr int CodeBytes = 2;
constexpr int ThreeCodeFrame = 3 * CodeBytes;

inline unsigned int littleEndianCode(const unsigned char* bytes) {
    return bytes[0] + 256u * bytes[1];
}

// The code-to-volts formula, shared by the single and the block conversions so that both give
// the same float.
struct CodeScale {
    int deviceMin;
    float deviceMax;
    float destRange;
    float destMin;

    float volts(int code) const {
        return static_cast<float>(code - deviceMin) / deviceMax * destRange + destMin;
    }
};

// The same formula for a full-scale code that is a power of two (4096 on every board): dividing
// by it only lowers the exponent, so multiplying by its exact reciprocal gives the very same
// float, and a multiplication costs a fraction of a division.
struct PowerOfTwoScale {
    int deviceMin;
    float reciprocal;
    float destRange;
    float destMin;

    float volts(int code) const {
        return static_cast<float>(code - deviceMin) * reciprocal * destRange + destMin;
    }
};

bool isPowerOfTwo(int value) {
    return value > 0 && (value & (value - 1)) == 0;
}

// Codes at the start of frames of exactly sizeof(Word) bytes: each frame is read as one
// little-endian word, so the loop runs on plain contiguous loads.
template <typename Word, typename Scale> struct ConvertWords {
    VECTOR_KERNEL void run(double* out, const unsigned char* data, int count, Scale scale,
                           double offset) {
        for (int i = 0; i < count; ++i) {
            Word word;
            std::memcpy(&word, data + static_cast<size_t>(i) * sizeof(Word), sizeof(Word));
            out[i] = static_cast<double>(scale.volts(static_cast<int>(word & Frame::Low16Bits))) +
                     offset;
        }
    }
};

// Codes at the start of 6-byte frames (three channels). The code of every eighth frame lies at
// the same place in a 16-byte vector, so eight codes are picked out of three contiguous vectors
// by two word shuffles, into a small block of plain codes that the two-byte loop converts. The
// shuffles are the compiler's own vector extension, so the same loop builds for every form and
// processor; only the frames read whole are read this way.
using Words8 = std::uint16_t __attribute__((vector_size(16)));
constexpr int FramesPerGather = 8;
constexpr int GatherBytes = FramesPerGather * ThreeCodeFrame;
constexpr int CodesPerBlock = 256;

template <typename Scale> struct ConvertThirdWords {
    VECTOR_KERNEL void run(double* out, const unsigned char* data, int count, Scale scale,
                           double offset) {
        std::uint16_t codes[CodesPerBlock];
        for (int first = 0; first < count; first += CodesPerBlock) {
            const int block = qMin(CodesPerBlock, count - first);
            gatherCodes(codes, data + static_cast<size_t>(first) * ThreeCodeFrame, block);
            ConvertWords<std::uint16_t, Scale>::run(
                out + first, reinterpret_cast<const unsigned char*>(codes), block, scale, offset);
        }
    }

    VECTOR_KERNEL void gatherCodes(std::uint16_t* codes, const unsigned char* frames, int count) {
        const int gathers = count / FramesPerGather;
        for (int g = 0; g < gathers; ++g) {
            const unsigned char* from = frames + static_cast<size_t>(g) * GatherBytes;
            Words8 first;
            Words8 second;
            Words8 third;
            std::memcpy(&first, from, sizeof first);
            std::memcpy(&second, from + sizeof first, sizeof second);
            std::memcpy(&third, from + 2 * sizeof first, sizeof third);
            // Words 0, 3, ..., 21 of the 24: six from the first two vectors, two from the third.
            const Words8 six = __builtin_shufflevector(first, second, 0, 3, 6, 9, 12, 15, 0, 0);
            const Words8 eight = __builtin_shufflevector(six, third, 0, 1, 2, 3, 4, 5, 10, 13);
            std::memcpy(codes + static_cast<size_t>(g) * FramesPerGather, &eight, sizeof eight);
        }
        for (int i = gathers * FramesPerGather; i < count; ++i) {
            std::memcpy(codes + i, frames + static_cast<size_t>(i) * ThreeCodeFrame, CodeBytes);
        }
    }
};

template <typename Scale> struct ConvertStrided {
    VECTOR_KERNEL void run(double* out, const unsigned char* data, int count, int stride,
                           Scale scale, double offset) {
        for (int i = 0; i < count; ++i) {
            const auto code =
                static_cast<int>(littleEndianCode(data + static_cast<size_t>(i) * stride));
            out[i] = static_cast<double>(scale.volts(code)) + offset;
        }
    }
};

template <typename Word, typename Scale>
void convertWords(double* out, const unsigned char* data, int count, Scale scale, double offset) {
    runVectorised<ConvertWords<Word, Scale>>(out, data, count, scale, offset);
}

// Only the first two bytes of the last frame may lie inside the block, so every frame but the
// last is read whole and the last one code by code.
template <typename Scale>
void convertCodes(double* out, const unsigned char* data, int count, int stride, Scale scale,
                  double offset) {
    if (count == 0) {
        return;
    }
    const int wholeFrames = count - 1;
    const bool littleEndianHost = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    if (littleEndianHost && stride == sizeof(std::uint16_t)) {
        convertWords<std::uint16_t>(out, data, wholeFrames, scale, offset);
    } else if (littleEndianHost && stride == sizeof(std::uint32_t)) {
        convertWords<std::uint32_t>(out, data, wholeFrames, scale, offset);
    } else if (littleEndianHost && stride == sizeof(std::uint64_t)) {
        convertWords<std::uint64_t>(out, data, wholeFrames, scale, offset);
    } else if (littleEndianHost && stride == ThreeCodeFrame) {
        runVectorised<ConvertThirdWords<Scale>>(out, data, wholeFrames, scale, offset);
    } else {
        runVectorised<ConvertStrided<Scale>>(out, data, wholeFrames, stride, scale, offset);
    }
    const auto lastCode =
        static_cast<int>(littleEndianCode(data + static_cast<size_t>(wholeFrames) * stride));
    out[wholeFrames] = static_cast<double>(scale.volts(lastCode)) + offset;
}

// How many 16-bit codes lie wholly inside the block: one per stride, but never one whose high
// byte would lie behind the block's end.
int completeCodes(int length, int stride) {
    if (stride < 1 || length < CodeBytes) {
        return 0;
    }
    return qMin(length / stride, (length - CodeBytes) / stride + 1);
}

} // namespace

DataConverter::DataConverter(int lowestCode, int highestCode, float lowestVolts, float highestVolts)
    : deviceMin(lowestCode), deviceMax(highestCode), destMin(lowestVolts), destMax(highestVolts),
      destRange(highestVolts - lowestVolts) {}

// A full scale at or below the bottom of the range (a board reporting a supply of 0 mV) would
// make every level divide by nothing; the converter keeps the scale it has.
void DataConverter::setDestMax(double value) {
    if (!(value > static_cast<double>(destMin)) ||
        !(value < static_cast<double>(std::numeric_limits<float>::max())))
        return;
    destMax = static_cast<float>(value);
    destRange = destMax - destMin;
}

float DataConverter::getDestMax() const {
    return destMax;
}

unsigned int DataConverter::toDevice(float volts) {
    const float code =
        std::trunc((volts - destMin) / destMax * static_cast<float>(deviceMax - deviceMin) +
                   static_cast<float>(deviceMin));
    // An unsigned code cannot hold a level below the range (or NaN): those become the lowest code.
    if (!(code > 0.0f)) {
        return 0;
    }
    if (code >= static_cast<float>(std::numeric_limits<unsigned int>::max())) {
        return std::numeric_limits<unsigned int>::max();
    }
    return static_cast<unsigned int>(code);
}

float DataConverter::fromDevice(int code) {
    return codeToVolts(code);
}

float DataConverter::codeToVolts(int code) const {
    return CodeScale{deviceMin, static_cast<float>(deviceMax), destRange, destMin}.volts(code);
}

QVector<double>* DataConverter::fromDevice16BitStream(QVector<double>* out,
                                                      const unsigned char* data, int length,
                                                      int stride) {
    return fromDevice16BitStream(out, data, length, stride, 0.0);
}

QVector<double>* DataConverter::fromDevice16BitStream(QVector<double>* out,
                                                      const unsigned char* data, int length,
                                                      int stride, double offset) {
    const int count = data ? completeCodes(length, stride) : 0;
    QVector<double>* samples = out ? out : new QVector<double>();
    samples->resize(count);
    if (isPowerOfTwo(deviceMax)) {
        const PowerOfTwoScale scale{deviceMin, 1.0f / static_cast<float>(deviceMax), destRange,
                                    destMin};
        convertCodes(samples->data(), data, count, stride, scale, offset);
    } else {
        const CodeScale scale{deviceMin, static_cast<float>(deviceMax), destRange, destMin};
        convertCodes(samples->data(), data, count, stride, scale, offset);
    }
    return samples;
}

QVector<double>* DataConverter::fromDevice16BitStream(BinaryTransfer* transfer) {
    auto* samples = new QVector<double>();
    if (!transfer || !transfer->getData()) {
        return samples;
    }
    const int count = transfer->getSize() / CodeBytes;
    samples->resize(count);
    const unsigned char* bytes = transfer->getData();
    for (int i = 0; i < count; ++i) {
        const auto code = static_cast<qint16>(littleEndianCode(bytes + i * CodeBytes));
        (*samples)[i] = codeToVolts(code);
    }
    return samples;
}

unsigned short DataConverter::convertSampleRate(float hertz) {
    const double rate = hertz;
    // Negative rates and NaN have no code; they are sent as 0 like rates beyond the code's reach.
    if (!(rate >= 0.0) || rate >= FrequencyCodeLimit) {
        return 0;
    }
    if (rate < KiloHertzFrom) {
        return static_cast<unsigned short>(static_cast<unsigned int>(rate) & Frame::Low16Bits);
    }
    if (rate < MegaHertzFrom) {
        return static_cast<unsigned short>(
            KiloHertzUnit | (static_cast<unsigned int>(rate * 0.001) & FrequencyValueMask));
    }
    return static_cast<unsigned short>(
        MegaHertzUnit | (static_cast<unsigned int>(rate * 0.000001) & FrequencyValueMask));
}

const char* DataConverter::getUnitPrefix(double value, double* scaled) {
    *scaled = value;
    const double magnitude = std::fabs(value);
    for (const UnitPrefix& unit : UnitPrefixes) {
        if (magnitude >= unit.from) {
            *scaled = value * unit.scale;
            return unit.prefix;
        }
    }
    return NoPrefix;
}
