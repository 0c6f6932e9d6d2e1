#include "Output.h"

#include <QJsonDocument>

Output::Output(std::FILE* destination, bool jsonLines) : stream(destination), json(jsonLines) {}

void Output::record(const QString& text, const QJsonObject& object) {
    writeLine(json ? QJsonDocument(object).toJson(QJsonDocument::Compact) : text.toUtf8());
}

void Output::writeLine(const QByteArray& line) {
    if (!ok)
        return;
    const bool written =
        std::fwrite(line.constData(), 1, size_t(line.size()), stream) == size_t(line.size()) &&
        std::fputc('\n', stream) != EOF && std::fflush(stream) == 0;
    ok = written;
}
