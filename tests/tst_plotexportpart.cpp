/*
 * Tests how PlotExport chooses an image's format, name and size, and how it writes the first graph
 * and the channel table. The plot is shared by the tests, so init() brings it back to one graph of
 * three points and makes a new directory before each run. The dialog's answer is put into
 * FileAnswers first; the export then runs to its end within the call, and the test looks at the
 * file, the warning or the number of dialogs.
 */
#include "CsvWriter.h"
#include "FileAnswers.h"
#include "PlotExport.h"
#include "SaveDialogs.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <qcustomplot.h>

#include <memory>

namespace {

const QString PngFilter = QStringLiteral("PNG image (*.png)");
const QString PrintPngFilter = QStringLiteral("PNG image at 2× for print (*.png)");
const QString PdfFilter = QStringLiteral("PDF document (*.pdf)");
const QString JpegFilter = QStringLiteral("JPEG image (*.jpg *.jpeg)");

const QSize PlotSize(320, 240);

} // namespace

// The export part on a plain QCustomPlot: it needs nothing of the instrument plot around it.
class PlotExportPartTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void imageTypeFromNameOrChoice_data();
    void imageTypeFromNameOrChoice();
    void firstGraphOfAPlainPlot();
    void channelsNeedATable();
    void channelsGetTheirSuffix();
    void failedImageIsReported();

private:
    std::unique_ptr<QTemporaryDir> directory;
    QCustomPlot plot;
};

void PlotExportPartTest::init() {
    directory = std::make_unique<QTemporaryDir>();
    QVERIFY(directory->isValid());
    plot.resize(PlotSize);
    // Drops the graphs of the test before, such as the second one of firstGraphOfAPlainPlot();
    // otherwise an older graph would stay the first.
    plot.clearGraphs();
    plot.addGraph()->setData({0, 1, 2}, {1.5, -2, 4});
}

// A scale of 0 means that the pixel size is not checked. Otherwise the image is that many times
// 320 by 240, so 640 by 480 for scale 2.
void PlotExportPartTest::imageTypeFromNameOrChoice_data() {
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("writtenName");
    QTest::addColumn<QByteArray>("magic");
    QTest::addColumn<int>("scale");

    const QByteArray png("\x89PNG");
    const QByteArray jpeg("\xFF\xD8\xFF");
    const QByteArray pdf("%PDF");
    QTest::newRow("no suffix, PNG chosen") << "plot" << PngFilter << "plot.png" << png << 1;
    QTest::newRow("no suffix, JPEG chosen") << "plot" << JpegFilter << "plot.jpg" << jpeg << 0;
    QTest::newRow("no suffix, PDF chosen") << "plot" << PdfFilter << "plot.pdf" << pdf << 0;
    // v1 is no image type, so the chosen type's suffix is added rather than put in its place.
    QTest::newRow("unknown suffix gets one") << "plot.v1" << PngFilter << "plot.v1.png" << png << 1;
    QTest::newRow("suffix over choice") << "plot.jpeg" << PngFilter << "plot.jpeg" << jpeg << 0;
    QTest::newRow("upper-case suffix") << "plot.PNG" << PdfFilter << "plot.PNG" << png << 1;
    // The name settles the format, and the choice still settles the size, as both say PNG.
    QTest::newRow("PNG name keeps print size")
        << "plot.png" << PrintPngFilter << "plot.png" << png << 2;
    QTest::newRow("no choice reported is PNG") << "plot" << QString() << "plot.png" << png << 1;
}

void PlotExportPartTest::imageTypeFromNameOrChoice() {
    QFETCH(QString, typedName);
    QFETCH(QString, filter);
    QFETCH(QString, writtenName);
    QFETCH(QByteArray, magic);
    QFETCH(int, scale);

    PlotExport exporter(&plot);
    FileAnswers files;
    files.choose(directory->filePath(typedName), filter);
    exporter.saveImage();

    QCOMPARE(files.count(), 1);
    const QString path = directory->filePath(writtenName);
    QVERIFY2(contentOf(path).startsWith(magic), qPrintable(path));
    // One file in all: with plot typed, plot.png must not come with a stray plot beside it.
    QCOMPARE(QDir(directory->path()).entryList(QDir::Files).size(), 1);
    if (scale > 0)
        QCOMPARE(QImage(path).size(), PlotSize * scale);
}

void PlotExportPartTest::firstGraphOfAPlainPlot() {
    plot.addGraph()->setData({0}, {99});
    PlotExport exporter(&plot);
    const QString path = directory->filePath("values.csv");
    FileAnswers files;
    files.choose(path);
    exporter.saveData();
    QCOMPARE(contentOf(path), QByteArray("1.5\n-2\n4\n"));
}

// Without a table there is nothing to store, and the call returns before it asks for a file name.
void PlotExportPartTest::channelsNeedATable() {
    PlotExport exporter(&plot);
    FileAnswers files;
    exporter.storeAllChannels();
    QCOMPARE(files.count(), 0);
}

// The typed name channels becomes channels.csv, unlike the data export, which keeps a name without
// a suffix as typed.
void PlotExportPartTest::channelsGetTheirSuffix() {
    PlotExport exporter(&plot);
    exporter.setChannelTable([](CsvWriter& csv) {
        csv.field(QStringLiteral("t"));
        csv.field(QStringLiteral("CH1"));
        csv.endRecord();
    });
    FileAnswers files;
    files.choose(directory->filePath("channels"));
    exporter.storeAllChannels();
    QCOMPARE(files.count(), 1);
    QCOMPARE(files.filters(), QStringList{QStringLiteral("CSV (*.csv)")});
    QVERIFY(contentOf(directory->filePath("channels.csv")).startsWith("t"));
}

void PlotExportPartTest::failedImageIsReported() {
    // The name has its suffix already, so the warning must contain it unchanged.
    const QString path = directory->filePath("no-such-folder/plot.png");
    PlotExport exporter(&plot);
    FileAnswers files;
    files.choose(path);
    ShownWarning warning;
    const OpenWatcher watcher = recordWarning(warning);
    exporter.saveImage();
    QVERIFY(watcher.acted());
    QVERIFY(warning.shown);
    QVERIFY2(warning.text.contains(QDir::toNativeSeparators(path)), qPrintable(warning.text));
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(PlotExportPartTest)
#include "tst_plotexportpart.moc"
