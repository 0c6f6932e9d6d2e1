/*
 * Saves a drawn ExtendedPlot as an image and reads the result back: its name, format, pixel size
 * and resolution. drawSomething() shows and draws the plot first, FileAnswers then holds the file
 * name and file type the dialog will return, and a watcher records a warning raised during
 * saveImage(). A typed suffix decides the format if it is a known one; otherwise the chosen file
 * type decides and adds its suffix. The failure test aims at a missing folder and expects a
 * warning and nothing on disk.
 */
#include "ExtendedPlot.h"
#include "FileAnswers.h"
#include "OpenWatcher.h"
#include "PlotWindow.h"
#include "SaveDialogs.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// These texts are both the answer given to the dialog and, in this order, the list that
// throughTheContextMenu() expects it to offer.
const QString PngFilter = "PNG image (*.png)";
const QString PrintPngFilter = "PNG image at 2× for print (*.png)";
const QString PdfFilter = "PDF document (*.pdf)";
const QString JpegFilter = "JPEG image (*.jpg *.jpeg)";
const QSize PlotSize(400, 300);

// A plot with something to see, laid out at a known size.
void drawSomething(ExtendedPlot& plot) {
    showPlot(plot, PlotSize);
    QVector<double> keys;
    QVector<double> values;
    for (int i = 0; i < 100; ++i) {
        keys.append(i);
        values.append(std::sin(i * 0.1));
    }
    plot.addGraph()->setData(keys, values);
    // Needs the data to be set already, as the ranges come from it; replot() then draws with the
    // new ranges.
    plot.rescaleAxes();
    plot.replot();
}

// Names without path. Subdirectories and hidden files are left out.
QStringList filesIn(const QTemporaryDir& directory) {
    return QDir(directory.path()).entryList(QDir::Files);
}

} // namespace

class PlotImageTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void savesPicture_data();
    void savesPicture();
    void throughTheContextMenu();
    void failureIsReported_data();
    void failureIsReported();
    void cancelledDialogWritesNothing();

private:
    std::unique_ptr<QTemporaryDir> directory;
};

void PlotImageTest::init() {
    directory = std::make_unique<QTemporaryDir>();
    QVERIFY(directory->isValid());
}

void PlotImageTest::savesPicture_data() {
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("savedName");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("scale");

    QTest::newRow("PNG") << "plot.png" << PngFilter << "plot.png" << QByteArray("png") << 1;
    QTest::newRow("PNG for print")
        << "plot.png" << PrintPngFilter << "plot.png" << QByteArray("png") << 2;
    // The scale of a PDF row is not compared, since savesPicture() returns before the size check.
    QTest::newRow("suffix over the file type")
        << "plot.pdf" << PngFilter << "plot.pdf" << QByteArray("pdf") << 1;
    QTest::newRow("JPEG by suffix, any case")
        << "plot.JPEG" << PdfFilter << "plot.JPEG" << QByteArray("jpeg") << 1;
    QTest::newRow("no suffix: the file type's")
        << "plot" << JpegFilter << "plot.jpg" << QByteArray("jpeg") << 1;
    QTest::newRow("no suffix, PNG for print")
        << "plot" << PrintPngFilter << "plot.png" << QByteArray("png") << 2;
    QTest::newRow("unknown suffix kept")
        << "plot.v2" << PdfFilter << "plot.v2.pdf" << QByteArray("pdf") << 1;
    QTest::newRow("no file type told")
        << "plot" << QString() << "plot.png" << QByteArray("png") << 1;
}

void PlotImageTest::savesPicture() {
    QFETCH(QString, typedName);
    QFETCH(QString, filter);
    QFETCH(QString, savedName);
    QFETCH(QByteArray, format);
    QFETCH(int, scale);

    ExtendedPlot plot;
    drawSomething(plot);
    FileAnswers files;
    files.choose(directory->filePath(typedName), filter);
    ShownWarning warning;
    const OpenWatcher watcher = recordWarning(warning);

    plot.saveImage();

    QCOMPARE(files.caption(), QString("Save image"));
    QVERIFY(!warning.shown);
    QCOMPARE(filesIn(*directory), QStringList{savedName});
    const QString path = directory->filePath(savedName);
    if (format == "pdf") {
        QVERIFY(contentOf(path).startsWith("%PDF"));
        return;
    }
    QImageReader reader(path);
    // Asked before read(), as the format may come back empty once the image has been read.
    QCOMPARE(reader.format(), format);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), PlotSize * scale);
    // Printed at the size the plot has on the screen: twice the pixels, twice the resolution.
    const double dotsPerInch = image.dotsPerMeterX() * 0.0254;
    // Scale 1 expects 96 dots per inch, scale 2 expects 192. The image holds whole dots per metre,
    // so 96 becomes 3780 and reads back as 96.012, which is why a difference below 1 passes.
    QVERIFY2(std::abs(dotsPerInch - 96.0 * scale) < 1.0, qPrintable(QString::number(dotsPerInch)));
}

void PlotImageTest::throughTheContextMenu() {
    ExtendedPlot plot;
    drawSomething(plot);
    const QString path = directory->filePath("menu");
    QStringList entries;
    const OpenWatcher menuWatcher = OpenWatcher::onPopup([&entries](QMenu* menu) {
        // Taken before the click, while the menu is sure to be open.
        entries = menuEntries(menu);
        clickMenuEntry(menu, "Save image…");
    });
    FileAnswers files;
    files.choose(path, PrintPngFilter);

    QTest::mouseClick(&plot, Qt::RightButton, Qt::NoModifier, QPoint(200, 150));

    QVERIFY(menuWatcher.acted());
    // Looks from the ninth entry on: an entry without text and the image entry have to be the last
    // two.
    QCOMPARE(entries.mid(8), (QStringList{QString(), "Save image…"}));
    QCOMPARE(files.count(), 1);
    QCOMPARE(files.caption(), QString("Save image"));
    QCOMPARE(files.filters(), (QStringList{PngFilter, PrintPngFilter, PdfFilter, JpegFilter}));
    // The name menu gets .png, and the print type doubles 400 by 300 to 800 by 600.
    QCOMPARE(QImage(path + ".png").size(), PlotSize * 2);
}

void PlotImageTest::failureIsReported_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("savedName");
    QTest::newRow("PNG") << PngFilter << "plot.png";
    QTest::newRow("PDF") << PdfFilter << "plot.pdf";
    QTest::newRow("JPEG") << JpegFilter << "plot.jpg";
}

void PlotImageTest::failureIsReported() {
    QFETCH(QString, filter);
    QFETCH(QString, savedName);

    ExtendedPlot plot;
    drawSomething(plot);
    const QString missing = directory->filePath("no-such-directory");
    FileAnswers files;
    // Typed without a suffix, so the format comes from the filter alone, and the warning has to
    // name the file with the suffix added.
    files.choose(missing + "/plot", filter);
    ShownWarning warning;
    const OpenWatcher watcher = recordWarning(warning);

    plot.saveImage();

    QVERIFY(watcher.acted());
    QCOMPARE(warning.icon, QMessageBox::Warning);
    const QString saved = QDir::toNativeSeparators(missing + "/" + savedName);
    QVERIFY2(warning.text.contains(saved), qPrintable(warning.text));
    QVERIFY2(warning.text.contains("No such file or directory"), qPrintable(warning.text));
    // The export must not create the folder to get its file in place.
    QVERIFY(!QFileInfo::exists(missing));
}

void PlotImageTest::cancelledDialogWritesNothing() {
    ExtendedPlot plot;
    drawSomething(plot);
    FileAnswers files;
    files.cancel();
    ShownWarning warning;
    const OpenWatcher watcher = recordWarning(warning);

    plot.saveImage();

    // Shows that the dialog was asked at all; without this, a saveImage() that did nothing would
    // pass.
    QCOMPARE(files.caption(), QString("Save image"));
    // A warning would have been shown, and answered, before saveImage() returned.
    QVERIFY(!watcher.acted());
    QVERIFY(filesIn(*directory).isEmpty());
}

QTEST_MAIN(PlotImageTest)
#include "tst_plotimage.moc"
