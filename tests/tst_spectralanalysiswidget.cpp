/*
 * Feeds made-up captures to a SpectralAnalysisWidget and reads the outcome from its plot, axes,
 * cursors and frequency label. Before a test function or data row runs, init() builds a new widget
 * and looks up its children, and cleanup() destroys it, so no setting carries over. Captures enter
 * through feed() and the transform length is set through selectLength(). Expected values come from
 * arithmetic on sines that fit the block, or from a separate SpectralAnalysis given the same
 * samples. Bin k of a transform of length n stands for k * sampleRate / n.
 */
#include "ExactCompare.h"
#include "ExtendedPlot.h"
#include "GraphPoints.h"
#include "SliderControl.h"
#include "SpectralAnalysis.h"
#include "SpectralAnalysisWidget.h"
#include "TestStep.h"
#include "WidgetFinder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

const double Pi = 3.14159265358979323846;

// Whole periods in the block, so that the sine falls on one bin.
QVector<double> sine(double frequency, double sampleRate, int count, double amplitude = 1.0,
                     double level = 0.0) {
    QVector<double> samples(count);
    for (int i = 0; i < count; ++i) {
        // With a frequency of 0 the sine term vanishes and the samples are the constant level; two
        // rows of mainFrequency_data() use that.
        samples[i] = level + amplitude * std::sin(2.0 * Pi * frequency * i / sampleRate);
    }
    return samples;
}

} // namespace

class TestSpectralAnalysisWidget : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mainFrequency_data();
    void mainFrequency();
    void binsAndHomeRanges();
    void decibelHomeRange_data();
    void decibelHomeRange();
    void logScaleConvertsDisplayedValues();
    void scaleConversions_data();
    void scaleConversions();
    void yCursorsKeepTheirMagnitude();
    void averagingShowsEveryFourthCapture();
    void newLengthRedisplaysAtOnce();
    void windowAloneWaitsForNextCapture();
    void closingWithFocusInAValueField();

private:
    void feed(const QVector<double>& samples, double offset, double sampleRate);
    void selectLength(int length);
    QString mainFrequencyText() const;

    std::unique_ptr<SpectralAnalysisWidget> view;
    // This and the pointers below refer to children that `view` owns, so they are valid only until
    // it is reset.
    ExtendedPlot* plot = nullptr;
    QComboBox* sizeBox = nullptr;
    QCheckBox* windowBox = nullptr;
    QCheckBox* logBox = nullptr;
};

void TestSpectralAnalysisWidget::init() {
    view = std::make_unique<SpectralAnalysisWidget>();
    plot = view->findChild<ExtendedPlot*>();
    sizeBox = view->findChild<QComboBox*>();
    // The boxes are told apart by caption: whichever is not the window box is taken for the scale
    // box, and its own caption is verified below.
    for (QCheckBox* box : view->findChildren<QCheckBox*>()) {
        (box->text() == "Hamming window" ? windowBox : logBox) = box;
    }
    QVERIFY(plot && sizeBox && windowBox && logBox);
    QCOMPARE(logBox->text(), QStringLiteral("Logarithmic scale"));
    // The window is on by default; tests that count on a sharp peak switch it off themselves.
    QVERIFY(windowBox->isChecked());
}

void TestSpectralAnalysisWidget::cleanup() {
    // Does nothing when the test has already destroyed the widget.
    view.reset();
}

void TestSpectralAnalysisWidget::feed(const QVector<double>& samples, double offset,
                                      double sampleRate) {
    view->input(samples.constData(), samples.size(), offset, sampleRate);
}

void TestSpectralAnalysisWidget::selectLength(int length) {
    // A length that is not offered gives index -1, which clears the selection, so the comparison
    // below fails instead of the test going on with the old length.
    sizeBox->setCurrentIndex(sizeBox->findText(QString::number(length)));
    QCOMPARE(sizeBox->currentText(), QString::number(length));
}

QString TestSpectralAnalysisWidget::mainFrequencyText() const {
    // The label is recognised by the start of its text. If there is none, the null string returned
    // matches no expected text.
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Main frequency:"))) {
            return label->text();
        }
    }
    return QString();
}

// The number after ± is the distance between bins, in the unit of the frequency: 96000 / 512 =
// 187.5 Hz, and 1024000 / 1024 = 1000 Hz, shown as 1 beside kHz.
void TestSpectralAnalysisWidget::mainFrequency_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("sampleRate");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QString>("shown");

    QTest::newRow("937.5 Hz on bin 5")
        << 512 << 937.5 << 96000.0 << 0.0 << 0.0 << "Main frequency: 937.5 Hz\n   ± 187.5";
    QTest::newRow("20 kHz on bin 20")
        << 1024 << 20000.0 << 1024000.0 << 0.0 << 0.0 << "Main frequency: 20 kHz\n   ± 1";
    // The offset removes the DC level, so the sine wins.
    QTest::newRow("level removed")
        << 512 << 937.5 << 96000.0 << 1.65 << 1.65 << "Main frequency: 937.5 Hz\n   ± 187.5";
    // A constant level with no offset removed puts everything into bin 0, which has to count as a
    // candidate like the others.
    QTest::newRow("highest bin is 0 Hz")
        << 512 << 0.0 << 96000.0 << 1.0 << 0.0 << "Main frequency: 0 Hz\n   ± 187.5";
    // Here the offset equals the samples, the spectrum is zero throughout and there is no highest
    // bin to name.
    QTest::newRow("nothing above zero")
        << 512 << 0.0 << 96000.0 << 1.0 << 1.0 << "Main frequency: ---";
}

void TestSpectralAnalysisWidget::mainFrequency() {
    QFETCH(int, length);
    QFETCH(double, frequency);
    QFETCH(double, sampleRate);
    QFETCH(double, level);
    QFETCH(double, offset);
    QFETCH(QString, shown);
    STEP(selectLength(length));
    windowBox->setChecked(false);

    feed(sine(frequency, sampleRate, length, 1.0, level), offset, sampleRate);

    QCOMPARE(mainFrequencyText(), shown);
}

void TestSpectralAnalysisWidget::binsAndHomeRanges() {
    windowBox->setChecked(false);

    feed(sine(937.5, 96000.0, 512, 2.0), 0.0, 96000.0);

    const QVector<double> keys = keysOf(plot->graph(0));
    // Bins 0 to 512 / 2 make 257 points; the mirrored upper half is not plotted. The last one lies
    // at half the sample rate.
    QCOMPARE(keys.size(), 257);
    COMPARE_EXACT(keys.at(5), 937.5);
    COMPARE_EXACT(keys.last(), 48000.0);
    COMPARE_EXACT(plot->xAxis->range().lower, 0.0);
    COMPARE_EXACT(plot->xAxis->range().upper, 48000.0);
    const QVector<double> values = valuesOf(plot->graph(0));
    // The peak of a sine is amplitude times half the length, here 512, and the vertical axis must
    // end exactly there.
    QCOMPARE(values.at(5), 2.0 * 512 / 2);
    COMPARE_EXACT(plot->yAxis->range().lower, 0.0);
    COMPARE_EXACT(plot->yAxis->range().upper, values.at(5));

    feed(sine(937.5, 48000.0, 512, 2.0), 0.0, 48000.0);

    COMPARE_EXACT(plot->xAxis->range().upper, 24000.0);

    // A rate that is not positive keeps the frequencies of the last one.
    feed(sine(937.5, 48000.0, 512, 2.0), 0.0, 0.0);

    COMPARE_EXACT(plot->xAxis->range().upper, 24000.0);
    // The rate of 48000 is still in force: bins are 93.75 Hz apart, so bin 5 lies at 468.75 Hz and
    // the sine on bin 10.
    COMPARE_EXACT(keysOf(plot->graph(0)).at(5), 468.75);
    QCOMPARE(mainFrequencyText(), QStringLiteral("Main frequency: 937.5 Hz\n   ± 93.75"));
}

void TestSpectralAnalysisWidget::decibelHomeRange_data() {
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<bool>("cutBelowPeak");

    // Empty bins sit at the floor of 10 log10(0.01) = -20 dB.
    QTest::newRow("floor within 100 dB of the peak") << 1.0 << false;
    // Amplitude 1 peaks at 256, about 24 dB, so the floor at -20 dB is within reach. Amplitude 1e6
    // peaks at about 84 dB, and the axis must start at about -16 dB, above the floor.
    QTest::newRow("floor more than 100 dB below the peak") << 1e6 << true;
}

void TestSpectralAnalysisWidget::decibelHomeRange() {
    QFETCH(double, amplitude);
    QFETCH(bool, cutBelowPeak);
    windowBox->setChecked(false);
    logBox->setChecked(true);

    feed(sine(937.5, 96000.0, 512, amplitude), 0.0, 96000.0);

    const double peak = SpectralAnalysisWidget::convertToLog(amplitude * 512 / 2);
    QVERIFY(qAbs(plot->yAxis->range().upper - peak) < 1e-6);
    const double lower = plot->yAxis->range().lower;
    if (cutBelowPeak) {
        COMPARE_EXACT(lower, plot->yAxis->range().upper - 100.0);
    } else {
        // Empty bins hold a trace of rounding error instead of exactly 0, which lifts them a
        // little above -20 dB.
        QVERIFY2(qAbs(lower - -20.0) < 1e-6, qPrintable(QString::number(lower)));
    }
}

void TestSpectralAnalysisWidget::logScaleConvertsDisplayedValues() {
    windowBox->setChecked(false);
    feed(sine(937.5, 96000.0, 512), 0.0, 96000.0);
    const QVector<double> linear = valuesOf(plot->graph(0));

    logBox->setChecked(true);

    QCOMPARE(plot->yAxis->label(), QStringLiteral("X (dB)"));
    const QVector<double> decibels = valuesOf(plot->graph(0));
    QCOMPARE(decibels.size(), linear.size());
    for (int k = 0; k < linear.size(); ++k) {
        // Converted point by point with the formula behind the 0.01 floor, which keeps the
        // logarithm finite for a magnitude of 0.
        COMPARE_EXACT(decibels.at(k), 10.0 * std::log10(0.01 + linear.at(k)));
    }

    logBox->setChecked(false);

    QCOMPARE(plot->yAxis->label(), QStringLiteral("X"));
    // Switching back must restore the linear values themselves, not values recovered from the
    // decibels with rounding.
    QCOMPARE(valuesOf(plot->graph(0)), linear);
}

void TestSpectralAnalysisWidget::scaleConversions_data() {
    QTest::addColumn<double>("linear");
    QTest::addColumn<double>("decibels");

    // The 0.01 added before the logarithm makes 9.99 a round 10, thus 10 dB; the way back has to
    // subtract it again.
    QTest::newRow("9.99 is 10 dB") << 9.99 << 10.0;
    QTest::newRow("0 is the floor") << 0.0 << -20.0;
    QTest::newRow("99.99 is 20 dB") << 99.99 << 20.0;
}

void TestSpectralAnalysisWidget::scaleConversions() {
    QFETCH(double, linear);
    QFETCH(double, decibels);

    QVERIFY(qAbs(SpectralAnalysisWidget::convertToLog(linear) - decibels) < 1e-12);
    QVERIFY(qAbs(SpectralAnalysisWidget::convertFromLog(decibels) - linear) < 1e-12);
}

void TestSpectralAnalysisWidget::yCursorsKeepTheirMagnitude() {
    plot->addXCursor();
    plot->addYCursor();
    QList<ExtendedPlot::Cursor*> cursors;
    for (int i = 0; i < plot->itemCount(); ++i) {
        if (auto* cursor = dynamic_cast<ExtendedPlot::Cursor*>(plot->item(i))) {
            cursors.append(cursor);
        }
    }
    QCOMPARE(cursors.size(), 2);
    // The order of the plot's items is not taken for granted, so the cursors are told apart by
    // their type.
    ExtendedPlot::Cursor* xCursor =
        cursors.at(0)->type == ExtendedPlot::Cursor::X ? cursors.at(0) : cursors.at(1);
    ExtendedPlot::Cursor* yCursor = cursors.at(0) == xCursor ? cursors.at(1) : cursors.at(0);
    const double frequency = xCursor->value;
    const double magnitude = yCursor->value;

    logBox->setChecked(true);

    // The vertical cursor is converted like the curve and so stays on the same magnitude. The X
    // cursor marks a frequency and must not move.
    COMPARE_EXACT(yCursor->value, SpectralAnalysisWidget::convertToLog(magnitude));
    QVERIFY2(yCursor->label->text().endsWith(" dB"), qPrintable(yCursor->label->text()));
    COMPARE_EXACT(xCursor->value, frequency);

    logBox->setChecked(false);

    // The cursor has gone through the logarithm and back, so a small rounding error is allowed
    // here.
    QVERIFY(qAbs(yCursor->value - magnitude) < 1e-9);
    QVERIFY(!yCursor->label->text().contains("dB"));
    COMPARE_EXACT(xCursor->value, frequency);
}

void TestSpectralAnalysisWidget::averagingShowsEveryFourthCapture() {
    windowBox->setChecked(false);
    SliderControl* averagingSlider = view->findChild<SliderControl*>();
    QVERIFY(averagingSlider);
    averagingSlider->setValue(4);
    const QVector<double> amplitudes{1, 2, 3, 6, 10, 10, 10, 2};
    // The plot changes with the fourth and the eighth capture: (1 + 2 + 3 + 6) / 4 = 3 and (10 +
    // 10 + 10 + 2) / 4 = 8. In between the former average stays, and before the fourth capture the
    // curve is zero.
    const QVector<double> shownPeaks{0, 0, 0, 3, 3, 3, 3, 8};

    for (int capture = 0; capture < amplitudes.size(); ++capture) {
        feed(sine(937.5, 96000.0, 512, amplitudes.at(capture)), 0.0, 96000.0);
        const double peak = valuesOf(plot->graph(0)).at(5);
        // Amplitudes turn into magnitudes by the factor 512 / 2 = 256.
        QVERIFY2(qAbs(peak - shownPeaks.at(capture) * 256) < 1e-6,
                 qPrintable(QString("capture %1: %2").arg(capture).arg(peak)));
    }
}

void TestSpectralAnalysisWidget::newLengthRedisplaysAtOnce() {
    const QVector<double> samples = sine(937.5, 96000.0, 512, 1.5, 0.25);
    feed(samples, 0.25, 96000.0);

    // No capture follows, so the new curve has to come from the 512 samples retained, padded to
    // 1024. The window is on both here and in the reference.
    STEP(selectLength(1024));

    SpectralAnalysis reference(1024);
    const double* expected = reference.compute(samples.constData(), samples.size(), 0.25);
    const QVector<double> values = valuesOf(plot->graph(0));
    QCOMPARE(values.size(), 513);
    for (int k = 0; k < values.size(); ++k) {
        COMPARE_EXACT(values.at(k), expected[k]);
    }
    // Doubling the length halves the distance between bins, so the sine moves from bin 5 to bin 10
    // while its frequency stays 937.5 Hz.
    COMPARE_EXACT(keysOf(plot->graph(0)).at(10), 10 * 96000.0 / 1024);
    QCOMPARE(mainFrequencyText(), QStringLiteral("Main frequency: 937.5 Hz\n   ± 93.75"));
}

void TestSpectralAnalysisWidget::windowAloneWaitsForNextCapture() {
    // 1000 Hz lies between bins 5 and 6, so the curves with and without the window differ widely.
    const QVector<double> samples = sine(1000.0, 96000.0, 512);
    feed(samples, 0.0, 96000.0);
    const QVector<double> windowed = valuesOf(plot->graph(0));

    windowBox->setChecked(false);

    QCOMPARE(valuesOf(plot->graph(0)), windowed);
    feed(samples, 0.0, 96000.0);
    SpectralAnalysis reference(512);
    reference.enableWindow(false);
    const double* expected = reference.compute(samples.constData(), samples.size(), 0.0);
    const QVector<double> plain = valuesOf(plot->graph(0));
    // Makes sure that the window matters for this signal; otherwise the unchanged curve above
    // would prove nothing.
    QVERIFY(plain != windowed);
    for (int k = 0; k < plain.size(); ++k) {
        COMPARE_EXACT(plain.at(k), expected[k]);
    }
}

// A value field that loses the focus reports its value at once; the window that goes away must
// still be whole when that happens (the sanitizer builds see the difference).
void TestSpectralAnalysisWidget::closingWithFocusInAValueField() {
    // Keyboard focus is granted only in an active window, so the widget has to be shown and
    // activated first.
    view->show();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    auto* averagingSlider = view->findChild<SliderControl*>();
    QVERIFY(averagingSlider);
    auto* field = averagingSlider->findChild<QLineEdit*>();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QSignalSpy reported(averagingSlider, &SliderControl::valueChanged);
    // Destroying the widget takes the focus from the field. The spy is not part of the widget and
    // keeps its records, so the report made on the way can still be counted.
    view.reset();
    QCOMPARE(reported.size(), 1);
}

QTEST_MAIN(TestSpectralAnalysisWidget)
#include "tst_spectralanalysiswidget.moc"
