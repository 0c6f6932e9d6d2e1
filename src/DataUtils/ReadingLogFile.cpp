#include "ReadingLogFile.h"

#include "ReadingLog.h"

#include <QDateTime>
#include <QDir>

namespace {

constexpr double NanosecondsToSeconds = 1e-9;

} // namespace

ReadingLogFile::ReadingLogFile() = default;

ReadingLogFile::~ReadingLogFile() {
    stop();
}

// Unbuffered, each row leaves in one write of its own: none waits in the program for a later
// flush, and a row the disk refused is known at once.
bool ReadingLogFile::start(const QString& fileName, const QStringList& columns,
                           const QVector<int>& decimals) {
    stop();
    error.clear();
    rowCount = 0;
    endOfWholeRows = 0;
    stoppedAtMs = 0;
    file.setFileName(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error =
            tr("Cannot log to %1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString());
        return false;
    }
    log = std::make_unique<ReadingLog>(&file, columns, decimals);
    log->writeHeader();
    if (!log->isOk()) {
        error =
            tr("Cannot log to %1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString());
        log.reset();
        file.close();
        return false;
    }
    endOfWholeRows = file.pos();
    clock.start();
    running = true;
    return true;
}

bool ReadingLogFile::append(const QVector<double>& values) {
    if (!running) {
        return false;
    }
    log->append(QDateTime::currentDateTime(), double(clock.nsecsElapsed()) * NanosecondsToSeconds,
                values);
    if (!log->isOk()) {
        fail(tr("Logging to %1 stopped: %2. Rows kept in the file: %3.")
                 .arg(QDir::toNativeSeparators(file.fileName()), writeError(),
                      QString::number(rowCount)));
        return false;
    }
    // A removed folder takes the file's name, not the open file: writes would go on succeeding
    // into a file that nobody can open any more.
    if (!fileStillThere()) {
        fail(tr("Logging to %1 stopped: the file is gone, its folder or the file itself was "
                "removed.")
                 .arg(QDir::toNativeSeparators(file.fileName())));
        return false;
    }
    ++rowCount;
    endOfWholeRows = file.pos();
    return true;
}

void ReadingLogFile::stop() {
    if (!running) {
        return;
    }
    stoppedAtMs = clock.elapsed();
    running = false;
    log.reset();
    file.close();
}

qint64 ReadingLogFile::elapsedMilliseconds() const {
    return running ? clock.elapsed() : stoppedAtMs;
}

// The part of a row that reached the disk before it filled is cut off again, so that the file
// ends with the last whole row.
void ReadingLogFile::fail(const QString& message) {
    file.resize(endOfWholeRows);
    stop();
    error = message;
}

// A disk that fills takes part of a row without an error; the next write would tell why.
QString ReadingLogFile::writeError() const {
    return file.error() == QFileDevice::NoError
               ? tr("the disk took only part of a row, it may be full")
               : file.errorString();
}

bool ReadingLogFile::fileStillThere() const {
    return QFile::exists(file.fileName());
}
