#ifndef READINGLOGFILE_H
#define READINGLOGFILE_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class ReadingLog;

// A log of every reading an instrument takes, written to a file for as long as it runs. Each row
// is on its way to the disk before append() returns, so that a crash, a killed program or a pulled
// board loses at most the row being written; nothing is kept in memory but the row. A file that
// can no longer be written (a full disk, a removed folder or stick) ends the log with a message
// and keeps every whole row written before.
//
// The log cannot go through a file that commits only at its end: what must survive a crash is on
// disk as it comes. The file is the one the user chose to write; an existing one is replaced, as
// the question for the file confirmed.
class ReadingLogFile {
    Q_DECLARE_TR_FUNCTIONS(ReadingLogFile)
public:
    ReadingLogFile();
    ~ReadingLogFile();
    ReadingLogFile(const ReadingLogFile&) = delete;
    ReadingLogFile& operator=(const ReadingLogFile&) = delete;

    // Starts a new log with its header; columns are the values' names with their units, such as
    // "V1_V", decimals their numbers of decimals (six where not given). False with
    // errorString() when the file cannot be written; a log that runs is stopped first.
    bool start(const QString& fileName, const QStringList& columns,
               const QVector<int>& decimals = {});
    // One row: the time now, the seconds since the start and the values in the order of the
    // columns (NaN for a value the reading lacks). False, and the log stopped with
    // errorString(), once the file cannot take the row.
    bool append(const QVector<double>& values);
    void stop();

    bool isRunning() const { return running; }
    // Of the log that runs or ran last.
    QString fileName() const { return file.fileName(); }
    qint64 rows() const { return rowCount; }
    qint64 elapsedMilliseconds() const;
    // Why the log did not start or stopped by itself; empty otherwise.
    QString errorString() const { return error; }

private:
    void fail(const QString& message);
    QString writeError() const;
    bool fileStillThere() const;

    QFile file;
    std::unique_ptr<ReadingLog> log;
    QElapsedTimer clock;
    qint64 rowCount = 0;
    qint64 endOfWholeRows = 0;
    qint64 stoppedAtMs = 0;
    bool running = false;
    QString error;
};

#endif // READINGLOGFILE_H
