#include "ExtendedPlot.h"
#include "SpectralAnalysisWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const double Pi = 3.14159265358979323846;
const double SampleRate = 100000.0;
const double Amplitude = 1.2;
// The oscilloscope hands over its channel's mean, which the transform takes off.
const double Level = 1.65;
const int TransformLengths[] = {512, 1024, 2048, 4096, 16384, 65536};
// A capture shorter than every transform but the first, which the transform pads with zeros.
const int ShortCapture = 1000;

QVector<double> sine(double frequency, int count) {
    QVector<double> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = Level + Amplitude * std::sin(2.0 * Pi * frequency * i / SampleRate);
    return samples;
}

double rms(double amplitude) {
    return amplitude / std::sqrt(2.0);
}

double dbv(double volts) {
    return 20.0 * std::log10(volts);
}

// The spectrum window as the user works it: its length, window and unit chosen in its own
// controls, a capture handed in as the oscilloscope hands it.
struct SpectrumView {
    SpectrumView() {
        for (QCheckBox* box : view.findChildren<QCheckBox*>())
            (box->text() == QLatin1String("Hamming window") ? windowBox : logBox) = box;
        for (QComboBox* box : view.findChildren<QComboBox*>())
            (box->objectName() == QLatin1String("unitBox") ? unitBox : sizeBox) = box;
        plot = view.findChild<ExtendedPlot*>();
    }
    void choose(int length, bool window, const QString& unit) {
        sizeBox->setCurrentIndex(sizeBox->findText(QString::number(length)));
        windowBox->setChecked(window);
        chooseUnit(unit);
    }
    void chooseUnit(const QString& unit) {
        const int index = unitBox->findText(unit);
        QVERIFY(index >= 0);
        unitBox->setCurrentIndex(index);
    }
    void feed(const QVector<double>& samples) {
        view.input(samples.constData(), samples.size(), Level, SampleRate);
    }
    double bin(int k) const { return plot->graph(0)->data()->at(k)->value; }
    int highestBin() const {
        int highest = 0;
        for (int k = 1; k < plot->graph(0)->data()->size(); ++k) {
            if (bin(k) > bin(highest))
                highest = k;
        }
        return highest;
    }
    const QCPItemTracer* ring() const {
        for (int i = 0; i < plot->itemCount(); ++i) {
            if (auto* tracer = qobject_cast<QCPItemTracer*>(plot->item(i)))
                return tracer;
        }
        return nullptr;
    }
    const QCPItemText* peakLabel() const {
        for (int i = 0; i < plot->itemCount(); ++i) {
            auto* text = qobject_cast<QCPItemText*>(plot->item(i));
            if (text && text->visible() && text->text().contains(QLatin1String("Hz\n")))
                return text;
        }
        return nullptr;
    }

    SpectralAnalysisWidget view;
    ExtendedPlot* plot = nullptr;
    QComboBox* sizeBox = nullptr;
    QComboBox* unitBox = nullptr;
    QCheckBox* windowBox = nullptr;
    QCheckBox* logBox = nullptr;
};

} // namespace

class TestSpectrumVolts : public QObject {
    Q_OBJECT
private slots:
    void transformScaleStaysTheDefault();
    void binCentredSineReadsItsVolts_data();
    void binCentredSineReadsItsVolts();
    void offBinSineReadsLowByTheScallopingLoss_data();
    void offBinSineReadsLowByTheScallopingLoss();
    void peakMarkerShowsFrequencyAndLevel_data();
    void peakMarkerShowsFrequencyAndLevel();
    void silentSpectrumHasNoPeak();
    void windowChangeRescalesWithTheNextCapture();
    void yCursorReadsTheUnitShown_data();
    void yCursorReadsTheUnitShown();
};

void TestSpectrumVolts::transformScaleStaysTheDefault() {
    SpectrumView spectrum;
    QCOMPARE(spectrum.unitBox->currentText(), QStringLiteral("X"));
    QCOMPARE(spectrum.plot->yAxis->label(), QStringLiteral("X"));
    const int k0 = 32;
    spectrum.feed(sine(k0 * SampleRate / 512, 512));
    spectrum.windowBox->setChecked(false);
    spectrum.feed(sine(k0 * SampleRate / 512, 512));
    // The transform's own magnitude: A N / 2.
    QCOMPARE(spectrum.bin(k0), Amplitude * 512 / 2);
    QVERIFY(spectrum.logBox->isEnabled());

    spectrum.chooseUnit("Vrms");
    QCOMPARE(spectrum.plot->yAxis->label(), QStringLiteral("Amplitude (Vrms)"));
    QVERIFY(!spectrum.logBox->isEnabled());
    spectrum.chooseUnit("dBV");
    QCOMPARE(spectrum.plot->yAxis->label(), QStringLiteral("Amplitude (dBV)"));
    spectrum.chooseUnit("X");
    spectrum.logBox->setChecked(true);
    QCOMPARE(spectrum.plot->yAxis->label(), QStringLiteral("X (dB)"));
}

void TestSpectrumVolts::binCentredSineReadsItsVolts_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("window");
    for (int length : TransformLengths) {
        for (int count : {length, ShortCapture}) {
            if (count > length)
                continue;
            for (bool window : {true, false}) {
                QTest::addRow("N %d, %d samples, %s", length, count,
                              window ? "Hamming" : "no window")
                    << length << count << window;
            }
        }
    }
}

// A tone on a bin's centre reads its rms volts within 1 % and its dBV within 0.1 dB, whatever
// the length, the window and the zero padding of a short capture.
void TestSpectrumVolts::binCentredSineReadsItsVolts() {
    QFETCH(int, length);
    QFETCH(int, count);
    QFETCH(bool, window);
    const int k0 = length / 16;
    SpectrumView spectrum;
    spectrum.choose(length, window, "Vrms");
    spectrum.feed(sine(k0 * SampleRate / length, count));

    QCOMPARE(spectrum.highestBin(), k0);
    const double expected = rms(Amplitude);
    QVERIFY2(qAbs(spectrum.bin(k0) / expected - 1.0) < 0.01,
             qPrintable(QString::number(spectrum.bin(k0))));

    spectrum.chooseUnit("dBV");
    QVERIFY2(qAbs(spectrum.bin(k0) - dbv(expected)) < 0.1,
             qPrintable(QString::number(spectrum.bin(k0))));
}

void TestSpectrumVolts::offBinSineReadsLowByTheScallopingLoss_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("window");
    QTest::addColumn<double>("lossDb");
    for (int length : TransformLengths) {
        QTest::addRow("N %d, Hamming", length) << length << true << 1.75;
        QTest::addRow("N %d, no window", length) << length << false << 3.92;
    }
}

// A tone halfway between two bins is shared by both: each reads low by the window's scalloping
// loss, about 1.75 dB (18 %) with the Hamming window and 3.92 dB (36 %) without.
void TestSpectrumVolts::offBinSineReadsLowByTheScallopingLoss() {
    QFETCH(int, length);
    QFETCH(bool, window);
    QFETCH(double, lossDb);
    const int k0 = length / 16;
    SpectrumView spectrum;
    spectrum.choose(length, window, "dBV");
    spectrum.feed(sine((k0 + 0.5) * SampleRate / length, length));

    const int highest = spectrum.highestBin();
    QVERIFY(highest == k0 || highest == k0 + 1);
    const double loss = dbv(rms(Amplitude)) - spectrum.bin(highest);
    QVERIFY2(qAbs(loss - lossDb) < 0.1, qPrintable(QString::number(loss)));
}

void TestSpectrumVolts::peakMarkerShowsFrequencyAndLevel_data() {
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<QString>("label");
    QTest::newRow("transform's scale") << "X" << false << "6.25 kHz\n307.2";
    QTest::newRow("transform's scale in dB") << "X" << true << "6.25 kHz\n24.87 dB";
    QTest::newRow("volts rms") << "Vrms" << false << "6.25 kHz\n848.528 mVrms";
    QTest::newRow("dBV") << "dBV" << false << "6.25 kHz\n-1.43 dBV";
}

// The highest bin is ringed on the plot, with its frequency and its level in the unit shown.
void TestSpectrumVolts::peakMarkerShowsFrequencyAndLevel() {
    QFETCH(QString, unit);
    QFETCH(bool, logarithmic);
    const int length = 512;
    const int k0 = 32;
    SpectrumView spectrum;
    spectrum.choose(length, false, unit);
    spectrum.logBox->setChecked(logarithmic);
    QVERIFY(!spectrum.peakLabel());
    spectrum.feed(sine(k0 * SampleRate / length, length));

    const QCPItemText* label = spectrum.peakLabel();
    QVERIFY(label);
    QVERIFY(label->visible());
    QTEST(label->text(), "label");
    const QCPItemTracer* ring = spectrum.ring();
    QVERIFY(ring && ring->visible());
    QCOMPARE(ring->position->coords(), QPointF(k0 * SampleRate / length, spectrum.bin(k0)));
}

// Before anything rises above the floor there is no peak to mark, in any unit.
void TestSpectrumVolts::silentSpectrumHasNoPeak() {
    for (const char* unit : {"X", "Vrms", "dBV"}) {
        SpectrumView spectrum;
        spectrum.chooseUnit(unit);
        spectrum.feed(QVector<double>(512, Level));
        QVERIFY2(!spectrum.peakLabel(), unit);
        QCOMPARE(spectrum.bin(3), QString(unit) == "dBV" ? -240.0 : 0.0);
    }
}

// Switching the window off shows its effect with the next capture, in volts too: until then the
// magnitudes shown are still the windowed ones, read with the windowed scale.
void TestSpectrumVolts::windowChangeRescalesWithTheNextCapture() {
    const int k0 = 32;
    SpectrumView spectrum;
    spectrum.choose(512, true, "Vrms");
    const QVector<double> tone = sine(k0 * SampleRate / 512, 512);
    spectrum.feed(tone);
    const double windowed = spectrum.bin(k0);
    QVERIFY(qAbs(windowed / rms(Amplitude) - 1.0) < 0.01);

    spectrum.windowBox->setChecked(false);
    QCOMPARE(spectrum.bin(k0), windowed);
    spectrum.feed(tone);
    QVERIFY(qAbs(spectrum.bin(k0) / rms(Amplitude) - 1.0) < 1e-9);
}

void TestSpectrumVolts::yCursorReadsTheUnitShown_data() {
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("position");
    QTest::addColumn<QString>("label");
    QTest::newRow("transform's scale") << "X" << 0.5 << "0.500";
    QTest::newRow("volts rms") << "Vrms" << 0.5 << "500.000 mVrms";
    QTest::newRow("dBV") << "dBV" << -6.0 << "-6.000 dBV";
}

// A Y cursor stays where it is when the unit changes and reads its place in the new unit.
void TestSpectrumVolts::yCursorReadsTheUnitShown() {
    QFETCH(QString, unit);
    QFETCH(double, position);
    SpectrumView spectrum;
    spectrum.plot->addYCursor();
    ExtendedPlot::Cursor* cursor = nullptr;
    for (int i = 0; i < spectrum.plot->itemCount() && !cursor; ++i)
        cursor = dynamic_cast<ExtendedPlot::Cursor*>(spectrum.plot->item(i));
    QVERIFY(cursor);
    cursor->move(position, spectrum.plot);
    spectrum.chooseUnit(unit);
    QCOMPARE(cursor->value, position);
    QTEST(cursor->label->text(), "label");
}

QTEST_MAIN(TestSpectrumVolts)
#include "tst_spectrumvolts.moc"
