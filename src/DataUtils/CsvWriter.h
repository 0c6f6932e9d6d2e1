#ifndef CSVWRITER_H
#define CSVWRITER_H

#include <QByteArray>
#include <QString>

class QIODevice;

// Comma-separated values as spreadsheets and scripts read them (RFC 4180): every record ends in
// CR LF; a field that holds a comma, a double quote or a line break is quoted, its quotes doubled;
// numbers are written with a '.' whatever the user's locale. Comment lines, which start with '#',
// may come before the header. Each record goes to the device as a whole.
class CsvWriter {
public:
    explicit CsvWriter(QIODevice* device);

    void comment(const QString& text);
    void field(const QString& text);
    // Fixed notation with the given number of decimals.
    void field(double value, int decimals);
    void field(int value);
    // A field with nothing in it, where a column has no value.
    void emptyField();
    void endRecord();
    // False once a write to the device has failed.
    bool isOk() const;

private:
    void startField();
    void write(const QByteArray& bytes);

    QIODevice* device;
    QByteArray record;
    bool recordStarted = false;
    bool ok = true;
};

#endif // CSVWRITER_H
