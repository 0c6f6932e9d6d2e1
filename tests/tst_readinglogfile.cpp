/*
 * Runs ReadingLogFile through its life of start(), append() and stop(), and through the ways a log
 * can fail: a file that cannot be opened, a full disk, a removed folder and a killed process. The
 * tests read the file back by name and take it apart with rowsOf() and isWholeRow(), so they judge
 * what is on disk and not what the log says of itself. For the crash test the program starts a
 * second copy of itself, which main() sends to logUntilKilled() in place of the tests.
 */
#include "ReadingLogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QStringList Columns = {"V1_V", "V2_V"};
const QByteArray Header = "time,elapsed_s,V1_V,V2_V\r\n";
// The two value fields are optional because a missing value leaves its field empty, as in
// 2027-01-02T03:04:05.067Z,1.500000,,3.300000. Elapsed time takes no sign. The pattern has no line
// end; isWholeRow() strips the '\r' first.
const QRegularExpression RowPattern(
    R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}([+-]\d\d:\d\d|Z),(\d+\.\d{6}),(-?\d+\.\d{6})?,(-?\d+\.\d{6})?$)");

// Started with this argument, the test program is the logger that the crash test kills: it logs
// rows into the file named next until it is killed, and tells each row on standard output once
// append() has returned.
const char ChildArgument[] = "--log-until-killed";
// A lower bound: the parent reads whatever lines are ready, so the count may be past this when it
// kills the child.
constexpr int RowsBeforeKill = 300;
constexpr int ChildTimeoutMs = 20000;

// A file that cannot be opened gives the same empty result as an empty file, so callers also check
// for the header or a row count.
QByteArray contentsOf(const QString& fileName) {
    QFile reader(fileName);
    return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray();
}

// The rows after the header; the last one may be cut short only where allowed.
QList<QByteArray> rowsOf(const QByteArray& contents) {
    // Rows keep their '\r': "H\r\nA\r\n" splits into "H\r", "A\r" and an empty piece; the empty
    // piece and the header go, which leaves "A\r".
    QList<QByteArray> lines = contents.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (!lines.isEmpty())
        lines.removeFirst();
    return lines;
}

bool isWholeRow(const QByteArray& line) {
    // The test for '\r' comes first, so an empty line is turned down before chopped(1) would need
    // a byte to drop.
    return line.endsWith('\r') && RowPattern.match(QString::fromLatin1(line.chopped(1))).hasMatch();
}

// Returns just on failure, with 1; otherwise the loop runs until the process is killed.
int logUntilKilled(const QString& fileName) {
    ReadingLogFile log;
    if (!log.start(fileName, Columns)) {
        std::fprintf(stderr, "%s\n", qPrintable(log.errorString()));
        return 1;
    }
    for (qint64 row = 1;; ++row) {
        // The row number is also the first value, which lets the parent check that line i + 1
        // really is row i + 1.
        if (!log.append({double(row), -double(row)}))
            return 1;
        std::printf("%lld\n", static_cast<long long>(row));
        // Standard output to a pipe is buffered in blocks; without the flush the parent would hear
        // of rows late, and those still in the buffer would be lost with the kill.
        std::fflush(stdout);
    }
}

// A file-size limit stands in for a disk that fills while the log runs; the signal it raises
// would end the program instead of failing the write.
class FileSizeLimit {
public:
    // Lowers just the soft limit. The hard limit stays as it was, because an unprivileged process
    // could not raise it again in the destructor. The limit holds for the whole process, not for
    // one file.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        applied = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        // The limit goes back before the signal handler, so the signal's default action is not
        // restored while the low limit still holds.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool isApplied() const { return applied; }

private:
    rlimit saved{};
    void (*previousHandler)(int) = SIG_DFL;
    bool applied = false;
};

} // namespace

class TestReadingLogFile : public QObject {
    Q_OBJECT
private slots:
    void eachRowIsInTheFileOnceAppended();
    void aNewLogReplacesTheFile();
    void refusedFiles_data();
    void refusedFiles();
    void aFullDiskStopsTheLogAndKeepsWholeRows();
    void aRemovedFolderStopsTheLog();
    void aKilledLoggerLeavesWholeRows();
};

// The file is read by another reader while the log runs, as a user's script would.
void TestReadingLogFile::eachRowIsInTheFileOnceAppended() {
    QTemporaryDir folder;
    const QString fileName = folder.filePath("log.csv");
    ReadingLogFile log;
    QVERIFY2(log.start(fileName, Columns), qPrintable(log.errorString()));
    QVERIFY(log.isRunning());
    // start() itself must bring the header to the file, before any row.
    QCOMPARE(contentsOf(fileName), Header);

    const QVector<QVector<double>> readings = {
        {1.25, -0.5}, {std::numeric_limits<double>::quiet_NaN(), 3.3}, {0.0, 0.001}};
    // Below any elapsed time, so a first row at 0.000000 passes.
    double lastElapsed = -1.0;
    for (int i = 0; i < readings.size(); ++i) {
        // The stamp in the file has no digits finer than a millisecond, hence one millisecond of
        // slack.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        QVERIFY(log.append(readings.at(i)));
        QCOMPARE(log.rows(), qint64(i + 1));
        const QList<QByteArray> rows = rowsOf(contentsOf(fileName));
        QCOMPARE(rows.size(), i + 1);
        const QByteArray& row = rows.last();
        QVERIFY2(isWholeRow(row), row.constData());
        // Dropping the '\r' keeps the last field clean for the number conversion. split() keeps
        // empty fields, so value n stays at index 2 + n even after a missing one.
        const QList<QByteArray> fields = row.chopped(1).split(',');
        const QDateTime stamp =
            QDateTime::fromString(QString::fromLatin1(fields.at(0)), Qt::ISODateWithMs);
        QVERIFY2(stamp >= before && stamp <= QDateTime::currentDateTime(),
                 fields.at(0).constData());
        const double elapsed = fields.at(1).toDouble();
        QVERIFY(elapsed >= lastElapsed);
        lastElapsed = elapsed;
        for (int value = 0; value < Columns.size(); ++value) {
            const double expected = readings.at(i).at(value);
            if (std::isnan(expected))
                QVERIFY(fields.at(2 + value).isEmpty());
            else
                QCOMPARE(fields.at(2 + value).toDouble(), expected);
        }
    }
    log.stop();
    QVERIFY(!log.isRunning());
    // A row after stop() is refused, yet errorString() stays empty below: stopping is not a
    // failure.
    QVERIFY(!log.append({1.0, 1.0}));
    QCOMPARE(rowsOf(contentsOf(fileName)).size(), readings.size());
    QVERIFY(log.errorString().isEmpty());
}

// The question for the file confirmed the replacement: the old contents go, and the new log
// counts from its own start.
void TestReadingLogFile::aNewLogReplacesTheFile() {
    QTemporaryDir folder;
    const QString fileName = folder.filePath("log.csv");
    {
        // The block closes the old file, and so flushes it, before the log opens the same name.
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(10000, 'x'));
    }
    ReadingLogFile log;
    QVERIFY(log.start(fileName, Columns));
    QVERIFY(log.append({1.0, 2.0}));
    // Started again without stop(): the running log must give way, and its row must not be counted
    // in the new one.
    QVERIFY(log.start(fileName, {"Vdda_V"}));
    QCOMPARE(log.rows(), qint64(0));
    QVERIFY(log.append({3.3}));
    const QByteArray contents = contentsOf(fileName);
    QVERIFY2(contents.startsWith("time,elapsed_s,Vdda_V\r\n"), contents.left(80).constData());
    // Remains of the old contents would show up here as a further row.
    QCOMPARE(rowsOf(contents).size(), 1);
}

void TestReadingLogFile::refusedFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder that does not exist") << "missing folder";
    QTest::newRow("a folder in place of the file") << "folder";
    QTest::newRow("a read-only file") << "read-only";
    QTest::newRow("a full disk") << "full disk";
}

void TestReadingLogFile::refusedFiles() {
    QFETCH(QString, kind);
    QTemporaryDir folder;
    QString fileName = folder.filePath("log.csv");
    if (kind == "missing folder") {
        fileName = folder.filePath("gone/log.csv");
    } else if (kind == "folder") {
        QVERIFY(QDir(folder.path()).mkdir("log.csv"));
    } else if (kind == "read-only") {
        QFile readOnly(fileName);
        QVERIFY(readOnly.open(QIODevice::WriteOnly));
        readOnly.close();
        QVERIFY(readOnly.setPermissions(QFile::ReadOwner));
        // A user such as root is not bound by the permission bits; if this trial opening succeeds,
        // start() could not be refused either.
        if (QFile(fileName).open(QIODevice::WriteOnly))
            QSKIP("this user may write read-only files");
    } else if (kind == "full disk") {
        // Opening this device succeeds and writing fails, so start() has to notice the failed
        // header write.
        fileName = QStringLiteral("/dev/full");
        if (!QFile::exists(fileName))
            QSKIP("no /dev/full here");
    }
    ReadingLogFile log;
    QVERIFY(!log.start(fileName, Columns));
    QVERIFY(!log.isRunning());
    QVERIFY2(log.errorString().contains(QDir::toNativeSeparators(fileName)),
             qPrintable(log.errorString()));
    QVERIFY(!log.append({1.0, 1.0}));
}

void TestReadingLogFile::aFullDiskStopsTheLogAndKeepsWholeRows() {
    QTemporaryDir folder;
    const QString fileName = folder.filePath("log.csv");
    // Room for the header and some rows, the last of which does not fit whole.
    constexpr rlim_t Room = 1000;
    // Example with a UTC stamp: the header takes 26 bytes and a row 53 while elapsed time is below
    // 10 s, so 18 rows reach 980 bytes and the 19th has room for 20 of its 53. Declared before the
    // log, the limit is lifted after the log is destroyed.
    FileSizeLimit limit(Room);
    if (!limit.isApplied())
        QSKIP("the file size cannot be limited here");
    ReadingLogFile log;
    QVERIFY2(log.start(fileName, Columns), qPrintable(log.errorString()));
    int appended = 0;
    while (log.append({1.5, 2.5})) {
        ++appended;
        // A row is longer than one byte, so reaching this count means the limit does not work; the
        // check ends a loop that would otherwise go on.
        QVERIFY(appended < int(Room));
    }
    QVERIFY(appended > 0);
    QVERIFY(!log.isRunning());
    // The row that failed is not counted, and the message names the same number.
    QCOMPARE(log.rows(), qint64(appended));
    QVERIFY2(log.errorString().contains(fileName) &&
                 log.errorString().contains(QString::number(appended)),
             qPrintable(log.errorString()));

    const QByteArray contents = contentsOf(fileName);
    QVERIFY(contents.startsWith(Header));
    // Whatever part of the failed row reached the file must be gone again, so the file ends with a
    // complete line.
    QVERIFY(contents.endsWith("\r\n"));
    const QList<QByteArray> rows = rowsOf(contents);
    QCOMPARE(rows.size(), appended);
    for (const QByteArray& row : rows)
        QVERIFY2(isWholeRow(row), row.constData());
}

// Writes into a file whose folder was removed would succeed and go nowhere.
void TestReadingLogFile::aRemovedFolderStopsTheLog() {
    QTemporaryDir parent;
    const QString folder = parent.filePath("logs");
    QVERIFY(QDir().mkpath(folder));
    const QString fileName = folder + "/log.csv";
    ReadingLogFile log;
    QVERIFY(log.start(fileName, Columns));
    QVERIFY(log.append({1.0, 2.0}));
    // The log still has the file open. On Unix the open file outlives its name, so append() has to
    // look for the path to notice the loss.
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(!log.append({1.0, 2.0}));
    QVERIFY(!log.isRunning());
    QCOMPARE(log.rows(), qint64(1));
    QVERIFY2(log.errorString().contains(fileName) && log.errorString().contains("removed"),
             qPrintable(log.errorString()));
}

// The logger is killed while it writes: every row it reported is in the file, and every line
// is whole but possibly the one it was writing.
void TestReadingLogFile::aKilledLoggerLeavesWholeRows() {
    QTemporaryDir folder;
    const QString fileName = folder.filePath("log.csv");
    QProcess logger;
    logger.start(QCoreApplication::applicationFilePath(), {ChildArgument, fileName});
    QVERIFY(logger.waitForStarted(ChildTimeoutMs));
    qint64 reported = 0;
    while (reported < RowsBeforeKill) {
        QVERIFY2(logger.state() == QProcess::Running, logger.readAllStandardError().constData());
        // Lines already received raise no new signal, so waiting without this check could run into
        // the timeout with data at hand.
        if (!logger.canReadLine())
            QVERIFY(logger.waitForReadyRead(ChildTimeoutMs));
        // Rows are told in rising order, so the last line read is the count so far.
        while (logger.canReadLine())
            reported = logger.readLine().trimmed().toLongLong();
    }
    ::kill(pid_t(logger.processId()), SIGKILL);
    QVERIFY(logger.waitForFinished(ChildTimeoutMs));
    // QProcess reports death by a signal as a crash; a normal exit would mean that the child gave
    // up by itself.
    QCOMPARE(logger.exitStatus(), QProcess::CrashExit);

    const QByteArray contents = contentsOf(fileName);
    QVERIFY(contents.startsWith(Header));
    QList<QByteArray> rows = rowsOf(contents);
    // A last line without its full line end is the one row that the kill may have cut, so it is
    // left out of the checks.
    if (!contents.endsWith("\r\n"))
        rows.removeLast();
    // More rows than reported are fine: the child may have appended some whose lines were not read
    // before the kill.
    QVERIFY2(
        rows.size() >= reported,
        qPrintable(
            QStringLiteral("%1 rows reported, %2 in the file").arg(reported).arg(rows.size())));
    for (int i = 0; i < rows.size(); ++i) {
        QVERIFY2(isWholeRow(rows.at(i)), rows.at(i).constData());
        // Field 2 is the first value, the child's row number. Matching it to the position rules
        // out lost, doubled and swapped rows.
        QCOMPARE(rows.at(i).split(',').at(2).toDouble(), double(i + 1));
    }
}

int main(int argc, char* argv[]) {
    // Must be decided before qExec(), which would take these arguments for its own options.
    if (argc == 3 && qstrcmp(argv[1], ChildArgument) == 0) {
        QCoreApplication app(argc, argv);
        return logUntilKilled(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestReadingLogFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readinglogfile.moc"
