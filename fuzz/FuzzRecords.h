#ifndef FUZZRECORDS_H
#define FUZZRECORDS_H

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// The fuzz targets read their input as a sequence of records: a kind byte that the target
// interprets, a 16-bit little-endian length and that many bytes. A length beyond the end of the
// input takes what is left, so every input means something and mutations stay meaningful.
class FuzzRecords {
public:
    struct Record {
        unsigned char kind = 0;
        const unsigned char* bytes = nullptr;
        int size = 0;

        QByteArray toByteArray() const;
    };

    FuzzRecords(const uint8_t* data, size_t size);

    // The next record; false once the input is used up.
    bool next(Record& record);
    // The next count bytes, or fewer at the end of the input; for headers before the records.
    QByteArray take(int count);

    // Appends one record to a seed input.
    static void append(QByteArray& input, unsigned char kind, const QByteArray& bytes);

private:
    const uint8_t* position;
    const uint8_t* end;
};

#endif // FUZZRECORDS_H
