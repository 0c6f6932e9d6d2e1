#include "PlotExport.h"

#include "CsvWriter.h"
#include "FileChooser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMessageBox>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextStream>

#include <qcustomplot.h>

#include <utility>

namespace {

const QString SaveCaption = QStringLiteral("Save File");
const QString SaveFilters = QStringLiteral("CSV (*.csv);;MATLAB/Octave (*.mat)");

// Pictures: QCustomPlot's own savers at the plot's size, and PNG at twice the size and twice the
// resolution for print, so that it prints as large as the plot appears and twice as sharp.
enum class ImageType { Png, PrintPng, Pdf, Jpeg };
struct ImageFileType {
    ImageType type;
    QString filter;
    // The first is added to a name that has none of them.
    QStringList suffixes;
};
const ImageFileType ImageFileTypes[] = {
    {ImageType::Png, QStringLiteral("PNG image (*.png)"), {QStringLiteral("png")}},
    {ImageType::PrintPng,
     QStringLiteral("PNG image at 2× for print (*.png)"),
     {QStringLiteral("png")}},
    {ImageType::Pdf, QStringLiteral("PDF document (*.pdf)"), {QStringLiteral("pdf")}},
    {ImageType::Jpeg,
     QStringLiteral("JPEG image (*.jpg *.jpeg)"),
     {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
};
const QString ChannelsFilter = QStringLiteral("CSV (*.csv)");
const QString ChannelsSuffix = QStringLiteral("csv");

constexpr double PrintScale = 2.0;
constexpr int ScreenResolution = 96;
constexpr double MetersPerInch = 0.0254;
// Thin lines and small text stay crisp.
constexpr int JpegQuality = 90;

QString imageFilters() {
    QStringList filters;
    for (const ImageFileType& fileType : ImageFileTypes)
        filters.append(fileType.filter);
    return filters.join(QStringLiteral(";;"));
}

// The dialog's choice; PNG when it tells none.
const ImageFileType& imageTypeOfFilter(const QString& filter) {
    for (const ImageFileType& fileType : ImageFileTypes) {
        if (fileType.filter == filter)
            return fileType;
    }
    return ImageFileTypes[0];
}

// The type that a file name's suffix names, or null; a PNG name keeps the chosen PNG size.
const ImageFileType* imageTypeOfSuffix(const QString& fileName, const ImageFileType& chosen) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (chosen.suffixes.contains(suffix))
        return &chosen;
    for (const ImageFileType& fileType : ImageFileTypes) {
        if (fileType.suffixes.contains(suffix))
            return &fileType;
    }
    return nullptr;
}

// Passes what an export writes on to its file in large blocks, writing the rest of a block
// again after a short write: a file system that fills up accepts part of a block without a word
// and tells why only on the next write. Remembers the first failure and its reason.
class WholeWrites : public QIODevice {
public:
    explicit WholeWrites(QFileDevice* target) : file(target) { open(QIODevice::WriteOnly); }

    bool isSequential() const override { return true; }
    // Writes what is still held; false once anything could not be written.
    bool finish() { return passOn() && failure.isEmpty(); }
    QString failure;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (!failure.isEmpty())
            return -1;
        pending.append(data, int(length));
        if (pending.size() >= BlockSize && !passOn())
            return -1;
        return length;
    }

private:
    static constexpr int BlockSize = 1 << 16;

    bool passOn() {
        qint64 done = 0;
        while (done < pending.size()) {
            const qint64 written = file->write(pending.constData() + done, pending.size() - done);
            if (written <= 0) {
                if (failure.isEmpty())
                    failure = file->errorString();
                return false;
            }
            done += written;
        }
        pending.clear();
        return true;
    }

    QFileDevice* file;
    QByteArray pending;
};

// A complete PDF ends with this line; QCustomPlot's saver reports no failed write.
bool isWholePdf(QFile& file) {
    constexpr qint64 TailLength = 32;
    if (!file.seek(qMax<qint64>(0, file.size() - TailLength)))
        return false;
    const QByteArray tail = file.read(TailLength);
    return tail.contains("%%EOF") && file.seek(0);
}

// What QCustomPlot's raster savers write, written to a device instead of a named file.
std::function<bool(QIODevice&)> rasterImage(QCustomPlot* plot, const char* format, double scale,
                                            int quality, int dotsPerInch) {
    return [=](QIODevice& file) {
        QImage image = plot->toPixmap(0, 0, scale).toImage();
        const int dotsPerMeter = int(dotsPerInch / MetersPerInch);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        QImageWriter writer(&file, format);
        writer.setQuality(quality);
        return !image.isNull() && writer.write(image);
    };
}

// The new content goes into a file beside the old one, which takes the old one's place only once
// every byte is written: a full disk or a failed write leaves what the user had. False, with the
// reason in error, unless fill wrote everything.
bool writeInPlace(const QString& fileName, const std::function<bool(QIODevice&)>& fill,
                  QString* error);

bool writeFile(const QString& fileName, const std::function<bool(QIODevice&)>& fill,
               QString* error) {
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile())
        return writeInPlace(fileName, fill, error);
    // Unbuffered: WholeWrites holds the blocks, and a buffer here would hide a failed write.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    WholeWrites device(&file);
    if (!fill(device) || !device.finish()) {
        *error = device.failure.isEmpty() ? PlotExport::tr("The data could not be written.")
                                          : device.failure;
        file.cancelWriting();
        return false;
    }
    if (file.commit())
        return true;
    *error = file.errorString();
    return false;
}

// A device or a pipe has no place beside it for a new file: it is written itself.
bool writeInPlace(const QString& fileName, const std::function<bool(QIODevice&)>& fill,
                  QString* error) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    WholeWrites device(&file);
    if (fill(device) && device.finish())
        return true;
    *error = device.failure.isEmpty() ? PlotExport::tr("The data could not be written.")
                                      : device.failure;
    return false;
}

} // namespace

PlotExport::PlotExport(QCustomPlot* plotToExport) : plot(plotToExport) {}

void PlotExport::setChannelTable(std::function<void(CsvWriter&)> writeTable) {
    channelTable = std::move(writeTable);
}

void PlotExport::saveData() {
    const QString fileName = FileChooser::saveFileName(plot, SaveCaption, SaveFilters);
    if (fileName.isEmpty())
        return;
    QString error;
    if (!writeFirstGraph(fileName, &error))
        warnNotSaved(tr("Store data"), tr("The data could not be saved to %1:\n%2"), fileName,
                     error);
}

// A name without a known suffix gets the suffix of the chosen type.
void PlotExport::saveImage() {
    QString chosenFilter;
    QString fileName =
        FileChooser::saveFileName(plot, tr("Save image"), imageFilters(), &chosenFilter);
    if (fileName.isEmpty())
        return;
    const ImageFileType& chosen = imageTypeOfFilter(chosenFilter);
    const ImageFileType* fileType = imageTypeOfSuffix(fileName, chosen);
    if (!fileType) {
        fileType = &chosen;
        fileName += QLatin1Char('.') + chosen.suffixes.first();
    }
    QString error;
    if (!saveImageAs(fileName, int(fileType->type), &error))
        warnNotSaved(tr("Save image"), tr("The image could not be saved to %1:\n%2"), fileName,
                     error);
}

bool PlotExport::saveImageAs(const QString& fileName, int type, QString* error) {
    switch (ImageType(type)) {
    case ImageType::PrintPng:
        return writeFile(
            fileName, rasterImage(plot, "png", PrintScale, -1, int(PrintScale * ScreenResolution)),
            error);
    case ImageType::Jpeg:
        return writeFile(fileName, rasterImage(plot, "jpg", 1.0, JpegQuality, ScreenResolution),
                         error);
    case ImageType::Pdf:
        return savePdfAs(fileName, error);
    case ImageType::Png:
        break;
    }
    return writeFile(fileName, rasterImage(plot, "png", 1.0, -1, ScreenResolution), error);
}

// QCustomPlot's PDF saver writes a file by name and tells only whether it succeeded: it draws
// into a temporary file, which then goes to the user's file like any other export.
bool PlotExport::savePdfAs(const QString& fileName, QString* error) {
    QTemporaryFile drawn(QDir(QDir::tempPath()).filePath(QStringLiteral("kelvra-image-XXXXXX")));
    if (!drawn.open()) {
        *error = drawn.errorString();
        return false;
    }
    drawn.close();
    QFile picture(drawn.fileName());
    if (!plot->savePdf(drawn.fileName()) || !picture.open(QIODevice::ReadOnly) ||
        !isWholePdf(picture)) {
        *error = tr("The picture could not be drawn into a temporary file in %1.")
                     .arg(QDir::toNativeSeparators(QDir::tempPath()));
        return false;
    }
    return writeFile(
        fileName,
        [&picture](QIODevice& file) {
            constexpr qint64 Chunk = 1 << 16;
            while (!picture.atEnd()) {
                const QByteArray bytes = picture.read(Chunk);
                if (bytes.isEmpty() || file.write(bytes) != bytes.size())
                    return false;
            }
            return picture.error() == QFileDevice::NoError;
        },
        error);
}

// File names and the system's reasons are shown as they are, never as markup.
void PlotExport::warnNotSaved(const QString& title, const QString& what, const QString& fileName,
                              const QString& error) {
    QMessageBox box(QMessageBox::Warning, title,
                    what.arg(QDir::toNativeSeparators(fileName), error), QMessageBox::Ok, plot);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// One y value per line in QTextStream's default number format with the C locale; a plot
// without graphs writes an empty file.
bool PlotExport::writeFirstGraph(const QString& fileName, QString* error) {
    return writeFile(
        fileName,
        [this](QIODevice& file) {
            QTextStream stream(&file);
            stream.setLocale(QLocale::c());
            if (plot->graphCount() > 0) {
                for (const QCPGraphData& point : *plot->graph(0)->data())
                    stream << point.value << '\n';
            }
            stream.flush();
            return stream.status() == QTextStream::Ok;
        },
        error);
}

// A name without a suffix gets the suffix of the file type.
void PlotExport::storeAllChannels() {
    if (!channelTable)
        return;
    QString fileName = FileChooser::saveFileName(plot, tr("Store all channels"), ChannelsFilter);
    if (fileName.isEmpty())
        return;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QLatin1Char('.') + ChannelsSuffix;
    QString error;
    const bool written = writeFile(
        fileName,
        [this](QIODevice& file) {
            CsvWriter csv(&file);
            channelTable(csv);
            return csv.isOk();
        },
        &error);
    if (!written) {
        warnNotSaved(tr("Store all channels"), tr("The channels could not be saved to %1:\n%2"),
                     fileName, error);
    }
}
