#ifndef SETUPFILE_H
#define SETUPFILE_H

#include "Setup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Setup files: JSON that people read and write, with a format name and a version. A file is
// outside input: everything in it is checked before anything is taken, so that a damaged or
// hostile file is refused whole with one message naming it and what was wrong, never half
// applied. Settings this version does not know are left out with a note; numbers outside a
// control's range are held to its ends, as typed numbers are, with a note.
namespace SetupFile {

// A setup is a few kilobytes; anything much larger is not one.
constexpr qint64 MaximumBytes = 256 * 1024;
// Enough notes to tell what was left out; the rest are counted.
constexpr int MaximumNotes = 10;

struct Reading {
    bool ok = false;
    Setup setup;
    QStringList notes;
    // One sentence naming the file, when ok is false.
    QString error;
};

Reading read(const QString& fileName);
// The file's bytes, named as the messages name the file.
Reading parse(const QByteArray& bytes, const QString& fileName);

// The setup's settings in the schema's order, indented.
QByteArray write(const Setup& setup);
// Replaces the file only once the whole setup is written; false with the reason otherwise.
bool save(const Setup& setup, const QString& fileName, QString* error);

} // namespace SetupFile

#endif // SETUPFILE_H
