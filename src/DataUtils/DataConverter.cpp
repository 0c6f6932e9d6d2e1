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

    // One formula for a single level and for a register of them (level: code - deviceMin),
    // taken by reference: a wide vector passed by value would change the calling convention.
    template <typename Level> void toVolts(Level& level) const {
        level = level / deviceMax * destRange + destMin;
    }
    float volts(int code) const {
        auto level = static_cast<float>(code - deviceMin);
        toVolts(level);
        return level;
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

    template <typename Level> void toVolts(Level& level) const {
        level = level * reciprocal * destRange + destMin;
    }
    float volts(int code) const {
        auto level = static_cast<float>(code - deviceMin);
        toVolts(level);
        return level;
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

// Codes at the start of 6-byte frames (three channels), decoded and converted in one pass, one
// register of frames at a time. Frame i's code is the low or the high half of 32-bit word 3i/2,
// so a register's worth of codes is one two-source word shuffle of two loads that cover its
// frames exactly (the second ends where the last frame ends: nothing behind it is read), the
// halves sorted by a shift and a mask. The vectors are the compiler's own extension, so the same
// loop builds for every form and processor, as wide as the form's registers.
// Each form's register holds the frames' codes as 32-bit words and their volts as floats; the
// doubles take two registers, each half stored as it stands (a vector wider than the registers
// would be copied through the stack). The output need not be aligned to a register, so each half
// is stored by a copy, which the compiler makes one unaligned store.
template <int Lanes> struct FrameTriples;

template <typename Half> VECTOR_KERNEL void storeHalf(double* out, const Half& half) {
    std::memcpy(out, &half, sizeof half);
}

#define KELVRA_FRAME_TRIPLE_TYPES(lanes)                                                           \
    using Words = std::uint32_t __attribute__((vector_size(lanes * 4)));                           \
    using Ints = std::int32_t __attribute__((vector_size(lanes * 4)));                             \
    using Floats = float __attribute__((vector_size(lanes * 4)));                                  \
    using Doubles = double __attribute__((vector_size(lanes * 8)));                                \
    using HalfDoubles = double __attribute__((vector_size(lanes * 4)))

template <> struct FrameTriples<4> {
    KELVRA_FRAME_TRIPLE_TYPES(4);
    VECTOR_KERNEL void store(double* out, const Doubles& samples) {
        storeHalf<HalfDoubles>(out, __builtin_shufflevector(samples, samples, 0, 1));
        storeHalf<HalfDoubles>(out + 2, __builtin_shufflevector(samples, samples, 2, 3));
    }
    VECTOR_KERNEL void pick(Words& codes, const Words& first, const Words& second) {
        // Without a shift by lane (the baseline x86 form has none), the high halves' codes are
        // moved down by a word shuffle within each half of the register.
        using HalfWords = std::uint16_t __attribute__((vector_size(16)));
        const auto words =
            reinterpret_cast<HalfWords>(__builtin_shufflevector(first, second, 0, 1, 5, 6));
        codes =
            reinterpret_cast<Words>(__builtin_shufflevector(words, words, 0, 1, 3, 3, 4, 5, 7, 7)) &
            Frame::Low16Bits;
    }
};

template <> struct FrameTriples<8> {
    KELVRA_FRAME_TRIPLE_TYPES(8);
    VECTOR_KERNEL void store(double* out, const Doubles& samples) {
        storeHalf<HalfDoubles>(out, __builtin_shufflevector(samples, samples, 0, 1, 2, 3));
        storeHalf<HalfDoubles>(out + 4, __builtin_shufflevector(samples, samples, 4, 5, 6, 7));
    }
    VECTOR_KERNEL void pick(Words& codes, const Words& first, const Words& second) {
        codes = __builtin_shufflevector(first, second, 0, 1, 3, 4, 6, 7, 13, 14);
        codes = (codes >> Words{0, 16, 0, 16, 0, 16, 0, 16}) & Frame::Low16Bits;
    }
};

template <> struct FrameTriples<16> {
    KELVRA_FRAME_TRIPLE_TYPES(16);
    VECTOR_KERNEL void store(double* out, const Doubles& samples) {
        storeHalf<HalfDoubles>(out,
                               __builtin_shufflevector(samples, samples, 0, 1, 2, 3, 4, 5, 6, 7));
        storeHalf<HalfDoubles>(
            out + 8, __builtin_shufflevector(samples, samples, 8, 9, 10, 11, 12, 13, 14, 15));
    }
    VECTOR_KERNEL void pick(Words& codes, const Words& first, const Words& second) {
        codes = __builtin_shufflevector(first, second, 0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 24, 26,
                                        27, 29, 30);
        codes = (codes >> Words{0, 16, 0, 16, 0, 16, 0, 16, 0, 16, 0, 16, 0, 16, 0, 16}) &
                Frame::Low16Bits;
    }
};

#undef KELVRA_FRAME_TRIPLE_TYPES

template <typename Scale> struct ConvertFrameTriples {
    template <int RegisterBytes>
    VECTOR_KERNEL void run(double* out, const unsigned char* data, int count, Scale scale,
                           double offset) {
        constexpr int Lanes = RegisterBytes / static_cast<int>(sizeof(std::uint32_t));
        using Layout = FrameTriples<Lanes>;
        // The second load ends where the register's last frame ends.
        constexpr int secondLoadAt = Lanes * ThreeCodeFrame - RegisterBytes;
        typename Layout::Words first;
        typename Layout::Words second;
        int i = 0;
        for (; i + Lanes <= count; i += Lanes) {
            const unsigned char* frames = data + static_cast<size_t>(i) * ThreeCodeFrame;
            std::memcpy(&first, frames, sizeof first);
            std::memcpy(&second, frames + secondLoadAt, sizeof second);
            typename Layout::Words codes;
            Layout::pick(codes, first, second);
            auto volts = __builtin_convertvector(reinterpret_cast<typename Layout::Ints>(codes) -
                                                     scale.deviceMin,
                                                 typename Layout::Floats);
            scale.toVolts(volts);
            const auto samples = __builtin_convertvector(volts, typename Layout::Doubles) + offset;
            Layout::store(out + i, samples);
        }
        for (; i < count; ++i) {
            const auto code =
                static_cast<int>(littleEndianCode(data + static_cast<size_t>(i) * ThreeCodeFrame));
            out[i] = static_cast<double>(scale.volts(code)) + offset;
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
        runVectorisedByWidth<ConvertFrameTriples<Scale>>(out, data, wholeFrames, scale, offset);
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
