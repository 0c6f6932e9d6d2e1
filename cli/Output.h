#ifndef OUTPUT_H
#define OUTPUT_H

#include <QJsonObject>
#include <QString>

#include <cstdio>

// The program's standard output: lines of text, or one JSON object per line. Each line is
// flushed whole, so that a script reading a long run sees every reading as it is taken.
class Output {
public:
    explicit Output(std::FILE* stream, bool json);

    bool isJson() const { return json; }
    // Writes text in text mode, the object in JSON mode.
    void record(const QString& text, const QJsonObject& object);
    // False once a write to the stream failed (a closed pipe, a full disk).
    bool isOk() const { return ok; }

private:
    void writeLine(const QByteArray& line);

    std::FILE* stream;
    bool json;
    bool ok = true;
};

#endif // OUTPUT_H
