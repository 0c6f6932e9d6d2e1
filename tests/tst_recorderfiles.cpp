// "Store all channels…" in the recorders' plot menus.

#include "ExtendedPlot.h"
#include "FileAnswers.h"
#include "MultiRecordWidget.h"
#include "PlotMenu.h"
#include "RecordWidget.h"
#include "SaveDialogs.h"
#include "WidgetFinder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The order counts: storeAllChannels() compares the whole menu with these lists joined together,
// so an entry that moves fails the test as well as one that is gone.
const QStringList PlotEntries = {"Reset zoom",   "Show points",       "Store data",
                                 "Add X cursor", "Add Y cursor",      "Add XY cursors",
                                 "Hide cursors", "Remove all cursors"};
const QStringList AddedEntries = {QString(), "Save image…", "Store all channels…"};

// A recorder that has recorded two rows: Start pressed, values recorded, as the owning
// instrument window feeds it.
std::unique_ptr<QWidget> recorderWithTwoRows(const QString& kind) {
    // Any kind but "single" gives the recorder with four channels.
    if (kind == "single") {
        auto recorder =
            std::make_unique<RecordWidget>("Average voltage - oscilloscope", "Voltage", true, 5.0);
        WidgetFinder::press(recorder.get(), "Start");
        // The second argument is the step in seconds since the row before. The first row still
        // lands at 0, so the two rows are expected at 0.000000 and 1.000000.
        recorder->record(1.65f, 1.0f);
        recorder->record(0.5f, 1.0f);
        return recorder;
    }
    auto recorder =
        std::make_unique<MultiRecordWidget>("Average voltage - voltmeter", "Voltage", true, 5.0, 4);
    WidgetFinder::press(recorder.get(), "Start");
    // Drawn apart from each other; the file has the values as recorded.
    recorder->enableOffset(true);
    // One line per row, one column per channel. The equal 3.3 values of channels 2 and 3 must come
    // out equal in the file, although the offset draws their curves apart.
    const float rows[2][4] = {{1.65f, 0.825f, 3.3f, 3.3f}, {0.5f, 1.0f, 1.5f, 3.25f}};
    for (const auto& row : rows) {
        // A row takes three stages: recordPrepare() with its time step, record() once for each
        // slot, then recordSubmit().
        recorder->recordPrepare(0.1f);
        for (int slot = 0; slot < 4; ++slot) {
            recorder->record(row[slot], slot);
        }
        recorder->recordSubmit();
    }
    return recorder;
}

} // namespace

class TestRecorderFiles : public QObject {
    Q_OBJECT

private slots:
    void storeAllChannels_data();
    void storeAllChannels();
    void failureIsReported();
};

void TestRecorderFiles::storeAllChannels_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("one series") << "single" << PlotEntries + AddedEntries
                                << QByteArray("# Average voltage - oscilloscope\r\n"
                                              "time_s,Voltage\r\n"
                                              "0.000000,1.650000\r\n"
                                              "1.000000,0.500000\r\n");
    // The channel entries stand between the plot's own entries and those for files.
    const QStringList channelEntries = {QString(), "Channels visibility", "Show single channel",
                                        "Show all channels", "Offset channels"};
    QTest::newRow("several channels")
        << "multi" << PlotEntries + channelEntries + AddedEntries
        << QByteArray("# Average voltage - voltmeter\r\n"
                      "time_s,Channel 0,Channel 1,Channel 2,Channel 3\r\n"
                      "0.000000,1.650000,0.825000,3.300000,3.300000\r\n"
                      "0.100000,0.500000,1.000000,1.500000,3.250000\r\n");
}

// The recorder's own entries keep their places; the file has every channel beside its times.
void TestRecorderFiles::storeAllChannels() {
    QFETCH(QString, kind);
    std::unique_ptr<QWidget> recorder = recorderWithTwoRows(kind);
    QTemporaryDir directory;
    // Chosen without a suffix; the file is looked for below as record.csv, so the suffix has to be
    // added on saving.
    const QString path = directory.filePath("record");
    FileAnswers files;
    // The answer is laid down before the menu entry is chosen, because the file question comes up
    // while that entry is handled.
    files.choose(path);

    const QStringList entries =
        chooseFromPlotMenu(recorder->findChild<ExtendedPlot*>(), "Store all channels…");

    QCOMPARE(files.count(), 1);
    // QTEST compares with the column of that name in the current data row.
    QTEST(entries, "entries");
    QCOMPARE(files.caption(), QStringLiteral("Store all channels"));
    QCOMPARE(files.filters(), QStringList{"CSV (*.csv)"});
    QTEST(contentOf(path + ".csv"), "expected");
}

void TestRecorderFiles::failureIsReported() {
    std::unique_ptr<QWidget> recorder = recorderWithTwoRows("multi");
    QTemporaryDir directory;
    // The directory in between is not created, so the file cannot be opened for writing.
    const QString path = directory.filePath("no-such-directory/record.csv");
    FileAnswers files;
    files.choose(path);
    ShownWarning warning;
    // Set up before the menu entry is chosen: the warning appears during that call, and its
    // details are read from the struct right after it.
    const OpenWatcher box = recordWarning(warning);

    chooseFromPlotMenu(recorder->findChild<ExtendedPlot*>(), "Store all channels…");

    QVERIFY(warning.shown);
    QCOMPARE(warning.icon, QMessageBox::Warning);
    QVERIFY2(warning.text.startsWith("The channels could not be saved to "),
             qPrintable(warning.text));
    // The message has to carry the system's own reason, not just the fact of the failure.
    QVERIFY2(warning.text.contains("No such file or directory"), qPrintable(warning.text));
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestRecorderFiles)
#include "tst_recorderfiles.moc"
