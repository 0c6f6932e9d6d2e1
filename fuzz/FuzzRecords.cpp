/*
 * Cuts the fuzzer's bytes into records through one cursor that take and next share, so a header
 * has to be taken before the first record.
 */
#include "FuzzRecords.h"

#include <algorithm>

namespace {

constexpr int LengthBytes = 2;
constexpr int ByteBits = 8;
constexpr int ByteMask = 0xFF;

} // namespace

QByteArray FuzzRecords::Record::toByteArray() const {
    return QByteArray(reinterpret_cast<const char*>(bytes), size);
}

FuzzRecords::FuzzRecords(const uint8_t* data, size_t size) : position(data), end(data + size) {}

bool FuzzRecords::next(Record& record) {
    if (position >= end)
        return false;
    record.kind = *position++;
    int length = 0;
    // Bytes missing from a cut-off length count as zero. The input 05 03 00 AA BB gives kind 5 and
    // length 3, then size 2.
    for (int i = 0; i < LengthBytes && position < end; ++i)
        length |= *position++ << (ByteBits * i);
    record.size = int(std::min<ptrdiff_t>(length, end - position));
    // Points into the input itself, so the record is usable only while that lives.
    record.bytes = position;
    position += record.size;
    return true;
}

QByteArray FuzzRecords::take(int count) {
    const int size = int(std::min<ptrdiff_t>(count, end - position));
    QByteArray bytes(reinterpret_cast<const char*>(position), size);
    position += size;
    return bytes;
}

void FuzzRecords::append(QByteArray& input, unsigned char kind, const QByteArray& bytes) {
    input.append(char(kind));
    input.append(char(bytes.size() & ByteMask));
    input.append(char((bytes.size() >> ByteBits) & ByteMask));
    input.append(bytes);
}
