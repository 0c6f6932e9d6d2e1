/*
 * Runs ExtendedPlot's exports and checks the bytes left on disk, the dialog they ask and the
 * warning they raise on failure. A test first puts the dialog's answer into FileAnswers, or lets a
 * watcher answer the real dialog, and where warnings matter starts an OpenWatcher that records the
 * message box. Both have to stand before the export is called, because dialog and warning come and
 * go inside that call. init() makes a new directory before each run of a test.
 */
#include "CsvWriter.h"
#include "ExtendedPlot.h"
#include "FileAnswers.h"
#include "OpenWatcher.h"
#include "PlotWindow.h"
#include "SaveDialogs.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <signal.h>
#include <sys/resource.h>

namespace {

// A disk that fills up while a file is written: the process may write no file beyond a size.
// Writes past it fail with "File too large" instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        // Has to come before the lower limit: by default SIGXFSZ ends the process, and only while
        // it is ignored does a write past the limit return an error.
        previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        // Only the soft limit goes down. The hard limit keeps its value, so the destructor may
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        applied = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Puts the limit back before the signal handler, so that no write can meet the low limit while
    // the signal would end the process.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Stays false if the system refuses the limit. A constructor cannot fail the test, so the
    // caller has to check this.
    bool applied = false;

private:
    rlimit saved{};
    void (*previousHandler)(int) = SIG_DFL;
};

enum class Export { Data, Channels, Image };

// Adds one more graph with each call, so the first call makes the graph that saveData() writes.
// setData() sorts the points by key, so callers may pass them in any order.
void addPoints(QCustomPlot& plot, const QVector<double>& keys, const QVector<double>& values) {
    plot.addGraph()->setData(keys, values);
}

} // namespace

// Has to stand outside any namespace and ahead of addColumn<Export>(), as a test data column needs
// a type the meta-type system knows.
Q_DECLARE_METATYPE(Export)

class PlotExportTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void valuesOfTheFirstGraph_data();
    void valuesOfTheFirstGraph();
    void throughTheContextMenu();
    void plotWithoutGraphs();
    void truncatesAnExistingFile();
    void ignoresTheUsersLocale();
    void cancelledDialogWritesNothing();
    void failureIsReported_data();
    void failureIsReported();
    void dialogOffersBothFileTypes();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();

private:
    // Replaced by init() before each run; the old QTemporaryDir removes its folder as it goes.
    std::unique_ptr<QTemporaryDir> directory;
};

void PlotExportTest::init() {
    directory = std::make_unique<QTemporaryDir>();
    QVERIFY(directory->isValid());
}

// Runs after a failed test too, so the German locale of ignoresTheUsersLocale() cannot leak into
// the tests after it.
void PlotExportTest::cleanup() {
    QLocale::setDefault(QLocale::c());
}

void PlotExportTest::valuesOfTheFirstGraph_data() {
    QTest::addColumn<QVector<double>>("keys");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QByteArray>("content");

    // Six significant digits, not six decimals: 1234567 is rounded to 1.23457e+06, and trailing
    // zeros are dropped, as in 1.5.
    QTest::newRow("general format, 6 digits")
        << QVector<double>{0, 1, 2, 3} << QVector<double>{1.5, 0.000123, 1234567, -2}
        << QByteArray("1.5\n0.000123\n1.23457e+06\n-2\n");
    QTest::newRow("exponents with sign and two digits")
        << QVector<double>{0, 1, 2, 3} << QVector<double>{1e-05, 1e100, -2.5e-7, 0}
        << QByteArray("1e-05\n1e+100\n-2.5e-07\n0\n");
    QTest::newRow("six digits stay plain")
        << QVector<double>{0, 1, 2} << QVector<double>{123456, 0.1 + 0.2, 0.0001}
        << QByteArray("123456\n0.3\n0.0001\n");
    // Sorted by key, 2, 0, 1 with 30, 10, 20 comes out as 10, 20, 30. The keys themselves are not
    // written.
    QTest::newRow("ascending x, y only")
        << QVector<double>{2, 0, 1} << QVector<double>{30, 10, 20} << QByteArray("10\n20\n30\n");
    QTest::newRow("graph without points") << QVector<double>{} << QVector<double>{} << QByteArray();
}

void PlotExportTest::valuesOfTheFirstGraph() {
    QFETCH(QVector<double>, keys);
    QFETCH(QVector<double>, values);

    ExtendedPlot plot;
    addPoints(plot, keys, values);
    // A second graph, whose 99 and 98 would show up in the file if more than the first were
    // written.
    addPoints(plot, {0, 1}, {99, 98});
    const QString path = directory->filePath("capture.csv");
    FileAnswers files;
    files.choose(path);

    ShownWarning warning;
    const OpenWatcher watcher = recordWarning(warning);
    plot.saveData();

    QCOMPARE(files.count(), 1);
    QTEST(contentOf(path), "content");
    QVERIFY(!warning.shown);
}

void PlotExportTest::throughTheContextMenu() {
    ExtendedPlot plot;
    showPlot(plot);
    addPoints(plot, {0, 1}, {0.25, 3.3});
    const QString path = directory->filePath("menu.csv");
    FileAnswers files;
    files.choose(path);

    const OpenWatcher watcher =
        OpenWatcher::onPopup([](QMenu* menu) { clickMenuEntry(menu, "Store data"); });
    QTest::mouseClick(&plot, Qt::RightButton, Qt::NoModifier, QPoint(200, 150));

    QVERIFY(watcher.acted());
    QCOMPARE(files.count(), 1);
    QCOMPARE(contentOf(path), QByteArray("0.25\n3.3\n"));
}

// With no graph there is no first one to read. The export still creates the chosen file and leaves
// it empty.
void PlotExportTest::plotWithoutGraphs() {
    ExtendedPlot plot;
    const QString path = directory->filePath("nothing.csv");
    FileAnswers files;
    files.choose(path);

    plot.saveData();

    QVERIFY(QFile::exists(path));
    QCOMPARE(contentOf(path), QByteArray());
}

void PlotExportTest::truncatesAnExistingFile() {
    ExtendedPlot plot;
    addPoints(plot, {0}, {1});
    const QString path = directory->filePath("old.csv");
    FileAnswers files;
    files.choose(path);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(1000, 'x'));
    old.close();

    plot.saveData();

    QCOMPARE(contentOf(path), QByteArray("1\n"));
}

void PlotExportTest::ignoresTheUsersLocale() {
    // German would write 1.5 as 1,5. Set before the plot is made, so that the plot is built under
    // this locale too.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ExtendedPlot plot;
    addPoints(plot, {0, 1}, {1.5, 1234.5});
    const QString path = directory->filePath("locale.csv");
    FileAnswers files;
    files.choose(path);

    plot.saveData();

    QCOMPARE(contentOf(path), QByteArray("1.5\n1234.5\n"));
}

void PlotExportTest::cancelledDialogWritesNothing() {
    ExtendedPlot plot;
    addPoints(plot, {0}, {1});
    FileAnswers files;
    files.cancel();
    ShownWarning warning;
    const OpenWatcher watcher = recordWarning(warning);

    plot.saveData();

    QCOMPARE(files.count(), 1);
    // A warning would have been shown, and answered, before saveData() returned.
    QVERIFY(!watcher.acted());
    QVERIFY(QDir(directory->path()).isEmpty());
}

void PlotExportTest::failureIsReported_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("fileRemains");

    // Data functions run before init(), so the row cannot build on the test's directory and names
    // a folder under the system's temporary path.
    QTest::newRow("directory does not exist")
        << QDir(QDir::tempPath()).filePath("kelvra-no-such-directory/capture.csv")
        << "No such file or directory" << false;
    // Where it exists, /dev/full fails writes as a disk without space does. As a device it is
    // still there afterwards, hence true for fileRemains.
    if (QFile::exists("/dev/full"))
        QTest::newRow("device full") << "/dev/full"
                                     << "No space left on device" << true;
}

void PlotExportTest::failureIsReported() {
    QFETCH(QString, fileName);
    QFETCH(QString, reason);
    QFETCH(bool, fileRemains);

    ExtendedPlot plot;
    addPoints(plot, {0, 1, 2}, {1, 2, 3});
    FileAnswers files;
    files.choose(fileName);
    ShownWarning warning;
    const OpenWatcher watcher = recordWarning(warning);

    plot.saveData();

    QVERIFY(watcher.acted());
    QVERIFY(warning.shown);
    QCOMPARE(warning.icon, QMessageBox::Warning);
    QVERIFY2(warning.text.contains(QDir::toNativeSeparators(fileName)), qPrintable(warning.text));
    QVERIFY2(warning.text.contains(reason), qPrintable(warning.text));
    QCOMPARE(QFile::exists(fileName), fileRemains);
}

// The real dialog, answered as a user would.
void PlotExportTest::dialogOffersBothFileTypes() {
    ExtendedPlot plot;
    addPoints(plot, {0, 1, 2}, {1.5, -2, 1e-05});
    const QString path = directory->filePath("capture");
    SeenFileDialog seen;
    // No FileAnswers here: the watcher fills in the real dialog during saveData() and notes its
    // caption and filters in seen.
    const OpenWatcher watcher = answerFileDialog(path, "MATLAB/Octave (*.mat)", &seen);

    plot.saveData();

    QVERIFY(watcher.acted());
    QCOMPARE(seen.caption, QString("Save File"));
    QCOMPARE(seen.filters, (QStringList{"CSV (*.csv)", "MATLAB/Octave (*.mat)"}));
    // The chosen type adds no extension and changes nothing in the content.
    QCOMPARE(contentOf(path), QByteArray("1.5\n-2\n1e-05\n"));
}

void PlotExportTest::failedWriteKeepsTheOldFile_data() {
    QTest::addColumn<Export>("what");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("Store data") << Export::Data << "old.csv"
                                << "File too large";
    QTest::newRow("Store all channels") << Export::Channels << "old.csv"
                                        << "File too large";
    QTest::newRow("Save image as PNG") << Export::Image << "old.png"
                                       << "File too large";
    QTest::newRow("Save image as JPEG") << Export::Image << "old.jpg"
                                        << "File too large";
    // The PDF is drawn into a temporary file first, which the full disk stops already.
    QTest::newRow("Save image as PDF") << Export::Image << "old.pdf"
                                       << "temporary file";
}

// On a full disk the file the user had stays whole, and the warning tells why the new one could
// not be written.
void PlotExportTest::failedWriteKeepsTheOldFile() {
    QFETCH(Export, what);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // In bytes. Less than the old file's 1000 and far less than the new data: 4000 values up to
    // 3.999 make over 23 kB.
    constexpr rlim_t SpaceLeft = 512;

    ExtendedPlot plot;
    QVector<double> keys, values;
    for (int i = 0; i < 4000; ++i) {
        keys.append(i);
        values.append(i * 0.001);
    }
    addPoints(plot, keys, values);
    plot.enableStoreAllChannels([](CsvWriter& csv) {
        for (int i = 0; i < 4000; ++i) {
            csv.field(i * 0.001, 3);
            csv.endRecord();
        }
    });
    plot.resize(400, 300);
    const QString fileName = directory->filePath(name);
    FileAnswers files;
    files.choose(fileName);
    const QByteArray oldContent(1000, 'x');
    QFile old(fileName);
    QVERIFY(old.open(QIODevice::WriteOnly));
    QCOMPARE(old.write(oldContent), qint64(oldContent.size()));
    old.close();

    ShownWarning warning;
    const OpenWatcher watcher = recordWarning(warning);
    {
        // The limit holds for the whole process, so the block lifts it before the results are
        // checked. A failed QVERIFY inside leaves through the destructor too.
        const FileSizeLimit fullDisk(SpaceLeft);
        QVERIFY(fullDisk.applied);
        if (what == Export::Data)
            plot.saveData();
        else if (what == Export::Channels)
            plot.storeAllChannels();
        else
            plot.saveImage();
    }

    QCOMPARE(files.count(), 1);
    QVERIFY(watcher.acted());
    QVERIFY(warning.shown);
    QVERIFY2(warning.text.contains(QDir::toNativeSeparators(fileName)),
             qPrintable(warning.text));
    QVERIFY2(warning.text.contains(reason), qPrintable(warning.text));
    QCOMPARE(contentOf(fileName), oldContent);
    // Hidden files count too, so a temporary file left over from the failed write would be found.
    QCOMPARE(QDir(directory->path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

QTEST_MAIN(PlotExportTest)
#include "tst_plotexport.moc"
