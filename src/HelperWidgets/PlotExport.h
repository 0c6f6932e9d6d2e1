#ifndef PLOTEXPORT_H
#define PLOTEXPORT_H

#include <QCoreApplication>
#include <QString>

#include <functional>

class CsvWriter;
class QCustomPlot;
class QIODevice;

// What a plot writes to files at the user's request: the values of its first graph, the picture
// it shows and, when its owner offers them, all of the owner's channels. Asks for the file
// through FileChooser, replaces a file only once every byte is written, and says in a warning
// over the plot when a file could not be written.
class PlotExport {
    Q_DECLARE_TR_FUNCTIONS(ExtendedPlot)
public:
    explicit PlotExport(QCustomPlot* plot);

    // One y value of the first graph per line.
    void saveData();
    // PNG (at the plot's size, or at twice it for print), PDF or JPEG; the file name's suffix or
    // else the chosen file type decides.
    void saveImage();
    // The table that storeAllChannels() writes; without one it writes nothing.
    void setChannelTable(std::function<void(CsvWriter&)> writeTable);
    void storeAllChannels();

private:
    bool writeFirstGraph(const QString& fileName, QString* error);
    bool saveImageAs(const QString& fileName, int type, QString* error);
    bool savePdfAs(const QString& fileName, QString* error);
    void warnNotSaved(const QString& title, const QString& what, const QString& fileName,
                      const QString& error);

    QCustomPlot* plot;
    std::function<void(CsvWriter&)> channelTable;
};

#endif // PLOTEXPORT_H
