#include <QColor>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Scenes wait for captures that come about once a second; the program needs well under a minute
// even on a busy machine.
constexpr int ProgramTimeout = 300000;
// The help window is 800 pixels wide at least: a wider picture would need scrolling.
constexpr int HelpWidth = 800;
// The smaller instrument windows are about 260 pixels wide.
constexpr int SmallestSide = 200;
// A picture with a window in it: text, frames, controls. A blank or one-colour picture has a
// handful of colours at most.
constexpr int FewestColours = 64;
// A drawn trace covers at least this many pixels of its colour.
constexpr int TracePixels = 150;

int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

// Pixels of a line drawn in the colour on a white plot: antialiasing blends a thin line with
// the white, so a pixel counts when it lies near the way from white to the colour, at least a
// third of the way along. Greys, black text and lines of other colours lie off that way.
int tracePixels(const QImage& image, const QColor& colour) {
    constexpr double LeastShare = 0.35;
    constexpr double Tolerance = 24.0;
    const double toColour[] = {colour.red() - 255.0, colour.green() - 255.0, colour.blue() - 255.0};
    const double length2 =
        toColour[0] * toColour[0] + toColour[1] * toColour[1] + toColour[2] * toColour[2];
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const double toPixel[] = {pixel.red() - 255.0, pixel.green() - 255.0,
                                      pixel.blue() - 255.0};
            const double share =
                (toPixel[0] * toColour[0] + toPixel[1] * toColour[1] + toPixel[2] * toColour[2]) /
                length2;
            double off2 = 0.0;
            for (int i = 0; i < 3; ++i)
                off2 += (toPixel[i] - share * toColour[i]) * (toPixel[i] - share * toColour[i]);
            if (share >= LeastShare && off2 <= Tolerance * Tolerance)
                ++count;
        }
    }
    return count;
}

} // namespace

// The program that makes the user help's pictures runs the real viewer against its simulated
// board on the offscreen platform; every picture must come out as a window with its plot drawn.
class ScreenshotsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyPictureShowsItsScene_data();
    void everyPictureShowsItsScene();

private:
    QTemporaryDir folder;
};

void ScreenshotsTest::initTestCase() {
    QVERIFY(folder.isValid());
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(KELVRA_SCREENSHOTS_PROGRAM, {folder.path()});
    QVERIFY2(program.waitForFinished(ProgramTimeout), "the screenshot program did not end");
    const QString output = QString::fromLocal8Bit(program.readAll());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(output));
}

void ScreenshotsTest::everyPictureShowsItsScene_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QColor>>("traces");
    const QColor blue(0, 0, 255);
    QTest::newRow("main window") << "app_intro.png" << QList<QColor>{};
    QTest::newRow("generator") << "generator_app.png" << QList<QColor>{};
    QTest::newRow("PWM output") << "pwm_app.png" << QList<QColor>{};
    // The four channels in their colours, and the red trigger lines.
    QTest::newRow("oscilloscope") << "osc_app.png"
                                  << QList<QColor>{blue, QColor(0, 128, 0), QColor(128, 0, 128),
                                                   QColor(128, 0, 0), QColor(255, 0, 0)};
    QTest::newRow("spectrum") << "spectrum_app.png" << QList<QColor>{blue};
    QTest::newRow("recorder") << "record_app.png" << QList<QColor>{blue};
    QTest::newRow("DC analysis") << "dca_app.png" << QList<QColor>{blue};
    // Gain and phase, and the red marks of the -3 dB frequency and the peak.
    QTest::newRow("frequency response") << "fra_app.png" << QList<QColor>{blue, QColor(255, 0, 0)};
}

void ScreenshotsTest::everyPictureShowsItsScene() {
    QFETCH(QString, name);
    QFETCH(QList<QColor>, traces);
    QImage picture;
    QVERIFY2(picture.load(folder.filePath(name), "PNG"), qPrintable(name));
    QVERIFY2(picture.width() >= SmallestSide && picture.height() >= SmallestSide &&
                 picture.width() <= HelpWidth,
             qPrintable(QString("%1 × %2").arg(picture.width()).arg(picture.height())));
    QVERIFY(distinctColours(picture) >= FewestColours);
    for (const QColor& trace : traces) {
        const int pixels = tracePixels(picture, trace);
        QVERIFY2(pixels >= TracePixels,
                 qPrintable(QString("%1: %2 pixels").arg(trace.name()).arg(pixels)));
    }
}

QTEST_GUILESS_MAIN(ScreenshotsTest)
#include "tst_screenshots.moc"
