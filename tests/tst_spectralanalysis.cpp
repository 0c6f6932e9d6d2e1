/*
 * Checks the magnitude spectra of SpectralAnalysis against references computed here in several
 * independent ways. The class under test subtracts an offset, truncates or zero-pads the samples
 * to the transform length, optionally weights them with a window and returns one magnitude per
 * bin; it keeps the block, so that recompute() can follow a change of window or size. A direct sum
 * and a complex FFTW transform serve for comparison within a tolerance, and plain loops around
 * FFTW's real transform for comparison bit for bit.
 */
#include "ExactCompare.h"
#include "InstructionSetForm.h"
#include "SpectralAnalysis.h"
#include "TestStep.h"

#include <QtTest>

#include <fftw3.h>

#include <cmath>
#include <complex>

namespace {

// Has more digits than a double holds, so that the direct sum in long double is clearly more
// accurate than the result it judges.
const long double Pi = 3.141592653589793238462643383279502884L;

// Deterministic, non-periodic test signal.
QVector<double> testSignal(int count, double level) {
    QVector<double> values(count);
    for (int i = 0; i < count; ++i) {
        // The two frequencies do not fit a whole number of periods into the block, so energy
        // reaches all bins and an error in any of them has something to show up against.
        values[i] = level + std::sin(0.37 * i) + 0.5 * std::cos(1.9 * i + 0.3) + 0.01 * (i % 7);
    }
    return values;
}

// The magnitudes computed the slow way, independently of FFTW: `block` is the retained block
// (offset removed, truncated or zero-padded to the transform length), `valid` the number of
// samples that came from the input and that the window spans.
QVector<double> directMagnitudes(const QVector<double>& block, int valid, bool window) {
    // The block's length is the transform length. The cost grows with its square, which suits the
    // sizes up to 1024 used with it; the longer transforms are compared with FFTW instead.
    const int n = block.size();
    QVector<long double> weighted(n);
    for (int j = 0; j < n; ++j) {
        long double weight = 1.0L;
        // The window ends at the last real sample, not at the end of the padding. With valid = 40
        // the weight is 0.08 at j = 0 and j = 39 and close to 1 in the middle. A single sample
        // stays unweighted, as valid - 1 would be a zero divisor.
        if (window && valid > 1 && j < valid) {
            // The shortened value of two pi is deliberate and must stay: with the exact one the
            // results would differ by about 1e-8 of the peak, far more than compareSpectra
            // tolerates.
            weight = 0.54L - 0.46L * std::cos(6.2831852L * j / (valid - 1));
        }
        weighted[j] = block.at(j) * weight;
    }
    QVector<double> result(n);
    for (int k = 0; k < n; ++k) {
        std::complex<long double> sum = 0.0L;
        for (int j = 0; j < n; ++j) {
            // The angle repeats every n, so reducing j * k first keeps it small and the sine and
            // cosine accurate: for n = 64 and j = k = 63, 3969 % 64 is 1. The product is formed in
            // 64 bits so that it cannot overflow an int.
            const long double angle = -2.0L * Pi * ((static_cast<long long>(j) * k) % n) / n;
            sum += weighted[j] * std::complex<long double>(std::cos(angle), std::sin(angle));
        }
        result[k] = static_cast<double>(std::abs(sum));
    }
    return result;
}

// The offset is taken from real samples only. Padding stays at 0; at -offset it would add a step
// to the signal.
QVector<double> retainedBlock(const QVector<double>& values, int size, double offset) {
    QVector<double> block(size, 0.0);
    for (int i = 0; i < std::min(size, static_cast<int>(values.size())); ++i) {
        block[i] = values[i] - offset;
    }
    return block;
}

// The block less the offset, truncated or zero-padded, weighted when the window is on.
QVector<double> weightedBlock(const QVector<double>& values, int size, double offset, bool window) {
    const int valid = std::min(size, static_cast<int>(values.size()));
    QVector<double> block(size, 0.0);
    for (int i = 0; i < valid; ++i) {
        block[i] = values[i] - offset;
        if (window && valid > 1) {
            block[i] *= 0.54 - 0.46 * std::cos(6.2831852 * i / (valid - 1));
        }
    }
    return block;
}

// Written out as a square root of squares because std::hypot may round differently, which the
// exact comparison would notice.
double magnitude(const fftw_complex bin) {
    return std::sqrt(bin[0] * bin[0] + bin[1] * bin[1]);
}

// The steps around the transform in plain loops: FFTW's real-input transform of the weighted
// block, in place, the magnitude of bins 0 ... n/2, and the mirror image of these for the others.
QVector<double> plainMagnitudes(const QVector<double>& values, int size, double offset,
                                bool window) {
    const QVector<double> block = weightedBlock(values, size, offset, window);
    // One allocation serves as input and output. The real transform writes size / 2 + 1 complex
    // values, which fit into size of them for every length from 1 up.
    fftw_complex* bins = fftw_alloc_complex(static_cast<size_t>(size));
    double* input = reinterpret_cast<double*>(bins);
    fftw_plan plan = fftw_plan_dft_r2c_1d(size, input, bins, FFTW_ESTIMATE);
    // Filled after planning, since FFTW's planner may overwrite its arrays with flags other than
    // FFTW_ESTIMATE.
    std::copy(block.cbegin(), block.cend(), input);
    fftw_execute(plan);
    QVector<double> magnitudes(size);
    for (int k = 0; k < size; ++k) {
        // For real input, bin size - k is the complex conjugate of bin k and has the same
        // magnitude. With size 8, bin 5 is read from bin 3; with the odd size 45, bin 23 is read
        // from bin 22.
        magnitudes[k] = magnitude(bins[k <= size / 2 ? k : size - k]);
    }
    fftw_destroy_plan(plan);
    fftw_free(bins);
    return magnitudes;
}

// FFTW's complex transform of length n, in place, of the weighted block as complex values with
// no imaginary part: the straightforward way to the two-sided spectrum.
QVector<double> complexTransformMagnitudes(const QVector<double>& values, int size, double offset,
                                           bool window) {
    const QVector<double> block = weightedBlock(values, size, offset, window);
    fftw_complex* buffer = fftw_alloc_complex(static_cast<size_t>(size));
    // Computes the upper half of the bins itself instead of mirroring it, which makes it an
    // independent check on the mirrored half.
    fftw_plan plan = fftw_plan_dft_1d(size, buffer, buffer, FFTW_FORWARD, FFTW_ESTIMATE);
    for (int i = 0; i < size; ++i) {
        buffer[i][0] = block[i];
        buffer[i][1] = 0.0;
    }
    fftw_execute(plan);
    QVector<double> magnitudes(size);
    for (int k = 0; k < size; ++k) {
        magnitudes[k] = magnitude(buffer[k]);
    }
    fftw_destroy_plan(plan);
    fftw_free(buffer);
    return magnitudes;
}

// The first bin whose magnitude differs in any bit, or -1.
int firstDifferentBin(const double* actual, const QVector<double>& expected) {
    // Expects at least expected.size() values behind the pointer, which carries no length of its
    // own.
    for (int k = 0; k < expected.size(); ++k) {
        if (!sameValue(actual[k], expected.at(k))) {
            return k;
        }
    }
    return -1;
}

// A failing QVERIFY2 returns from this function alone and not from the test, which is why the
// callers wrap it in STEP.
void compareSpectra(const double* actual, const QVector<double>& expected) {
    double peak = 0.0;
    for (double value : expected) {
        peak = std::max(peak, value);
    }
    // Far below the effect of the window's period constant (about 1e-8 of the peak).
    const double tolerance = 1e-11 * std::max(peak, 1.0);
    for (int k = 0; k < expected.size(); ++k) {
        QVERIFY2(
            std::fabs(actual[k] - expected[k]) <= tolerance,
            qPrintable(
                QStringLiteral("bin %1: %2").arg(k).arg(describeValues(actual[k], expected[k]))));
    }
}

} // namespace

class TestSpectralAnalysis : public QObject {
    Q_OBJECT

private slots:
    void integerPeriodSine_data();
    void integerPeriodSine();
    void windowedAgainstDirectTransform_data();
    void windowedAgainstDirectTransform();
    void windowSpansGivenSamples_data();
    void windowSpansGivenSamples();
    void inputEqualToOffsetGivesZero();
    void windowChangeNeedsRecompute();
    void resizeKeepsRetainedBlock_data();
    void resizeKeepsRetainedBlock();
    void computeReusesStorage();
    void windowFollowsBlockLength();
    void degenerateSizesAndInputs();
    void sameAsComplexTransform_data();
    void sameAsComplexTransform();
    void everyFormMatchesPlainLoops_data();
    void everyFormMatchesPlainLoops();
};

void TestSpectralAnalysis::integerPeriodSine_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("periods");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("level");

    QTest::newRow("5 periods in 64") << 64 << 5 << 1.5 << 0.0;
    QTest::newRow("1 period in 512") << 512 << 1 << 0.25 << 0.0;
    QTest::newRow("100 periods in 1024, level removed") << 1024 << 100 << 3.0 << 1.65;
    // 127 periods in 256 samples put the peaks at bins 127 and 129, with bin 128 between them at
    // zero.
    QTest::newRow("highest bin below half") << 256 << 127 << 2.0 << -0.5;
}

// A sine with a whole number of periods has a known spectrum: amplitude * size / 2 at its own bin
// and at the mirrored one, and zero elsewhere. Amplitude 1.5 with 5 periods in 64 samples gives 48
// at bins 5 and 59.
void TestSpectralAnalysis::integerPeriodSine() {
    QFETCH(int, size);
    QFETCH(int, periods);
    QFETCH(double, amplitude);
    QFETCH(double, level);
    QVector<double> values(size);
    for (int i = 0; i < size; ++i) {
        values[i] = level + amplitude * std::sin(2.0 * M_PI * periods * i / size);
    }
    SpectralAnalysis analysis(size);
    // The window would spread the peak into neighbouring bins and lower it, so the simple formula
    // holds only without it.
    analysis.enableWindow(false);

    // The level is passed as the offset to remove; left in, it would appear in bin 0 as level
    // times size.
    const double* magnitudes = analysis.compute(values.constData(), size, level);

    const double peak = amplitude * size / 2.0;
    // Rounding errors grow with the number of passes in a fast transform, about log2(size), and
    // with the size of the values.
    const double tolerance = 1e-12 * peak * std::log2(size);
    for (int k = 0; k < size; ++k) {
        const double expected = (k == periods || k == size - periods) ? peak : 0.0;
        QVERIFY2(
            std::fabs(magnitudes[k] - expected) <= tolerance,
            qPrintable(
                QStringLiteral("bin %1: %2").arg(k).arg(describeValues(magnitudes[k], expected))));
    }
}

void TestSpectralAnalysis::windowedAgainstDirectTransform_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("window");

    QTest::newRow("whole block, windowed") << 64 << 64 << 0.0 << true;
    QTest::newRow("whole block with offset, windowed") << 128 << 128 << 1.65 << true;
    QTest::newRow("zero-padded, windowed") << 64 << 40 << 0.5 << true;
    // Of 100 samples the first 64 are used, and the window spans these 64, not the 100 given.
    QTest::newRow("truncated, windowed") << 64 << 100 << 0.5 << true;
    QTest::newRow("odd length, windowed") << 45 << 45 << 0.0 << true;
    QTest::newRow("two samples, windowed") << 16 << 2 << 0.0 << true;
    QTest::newRow("single sample stays unweighted") << 16 << 1 << 0.0 << true;
    // With no samples the block is all padding, so each bin is expected to be zero.
    QTest::newRow("no samples") << 16 << 0 << 0.0 << true;
    QTest::newRow("zero-padded, no window") << 64 << 40 << 0.5 << false;
    QTest::newRow("truncated, no window") << 64 << 100 << -2.0 << false;
}

void TestSpectralAnalysis::windowedAgainstDirectTransform() {
    QFETCH(int, size);
    QFETCH(int, count);
    QFETCH(double, offset);
    QFETCH(bool, window);
    const QVector<double> values = testSignal(count, 1.0);
    SpectralAnalysis analysis(size);
    analysis.enableWindow(window);

    const double* magnitudes = analysis.compute(values.constData(), count, offset);

    // The number of real samples is passed separately because it cannot be read off the padded
    // block.
    STEP(compareSpectra(magnitudes, directMagnitudes(retainedBlock(values, size, offset),
                                                     std::min(count, size), window)));
}

void TestSpectralAnalysis::windowSpansGivenSamples_data() {
    QTest::addColumn<int>("position");
    QTest::newRow("first given sample") << 0;
    QTest::newRow("last given sample") << 9;
}

// An impulse has a flat spectrum at the height of its windowed value: 0.08 at both ends of the
// given samples, not of the transform length.
void TestSpectralAnalysis::windowSpansGivenSamples() {
    QFETCH(int, position);
    QVector<double> values(10, 0.0);
    values[position] = 2.0;
    SpectralAnalysis analysis(16);

    const double* magnitudes = analysis.compute(values.constData(), values.size(), 0.0);

    for (int k = 0; k < 16; ++k) {
        // The bound leaves room for the shortened two pi, which lifts the last weight by a few
        // 1e-15.
        QVERIFY2(std::fabs(magnitudes[k] - 0.16) < 1e-14, qPrintable(QString::number(k)));
    }
}

void TestSpectralAnalysis::inputEqualToOffsetGivesZero() {
    const QVector<double> values(32, 1.65);
    SpectralAnalysis analysis(32);
    const double* magnitudes = analysis.compute(values.constData(), values.size(), 1.65);
    for (int k = 0; k < 32; ++k) {
        // Equal numbers subtract to exactly zero and a transform of zeros stays zero, so no
        // tolerance is needed.
        COMPARE_EXACT(magnitudes[k], 0.0);
    }
}

void TestSpectralAnalysis::windowChangeNeedsRecompute() {
    const QVector<double> values = testSignal(50, 0.2);
    SpectralAnalysis analysis(64);
    const double* windowed = analysis.compute(values.constData(), values.size(), 0.0);
    // A copy, because recompute() writes its results to the same storage and would replace the
    // values behind the pointer.
    const QVector<double> before(windowed, windowed + 64);

    // Switching the window takes effect with the next calculation; the magnitudes already handed
    // out must not change under a reader.
    analysis.enableWindow(false);
    QCOMPARE(QVector<double>(windowed, windowed + 64), before);
    const double* plain = analysis.recompute();

    STEP(compareSpectra(plain, directMagnitudes(retainedBlock(values, 64, 0.0), 50, false)));
    // Switching back restores the first spectrum, which shows that the samples are kept
    // unweighted. Had the window been applied to the kept block, it could not be undone.
    analysis.enableWindow(true);
    STEP(compareSpectra(analysis.recompute(), before));
}

void TestSpectralAnalysis::resizeKeepsRetainedBlock_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("count");

    // The window still spans the 512 real samples after the block has grown. In the next row it
    // has to shrink from 1024 samples to the 512 that remain, so it must be fitted anew.
    QTest::newRow("512 to 1024 pads with zeros") << 512 << 1024 << 512;
    QTest::newRow("1024 to 512 keeps the first half") << 1024 << 512 << 1024;
    QTest::newRow("shorter block than either size") << 512 << 256 << 200;
}

void TestSpectralAnalysis::resizeKeepsRetainedBlock() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, count);
    const QVector<double> values = testSignal(count, 0.7);
    SpectralAnalysis analysis(from);
    analysis.compute(values.constData(), count, 0.7);

    analysis.resize(to);
    // The pointer is fetched anew after resize() and not carried over from the earlier compute().
    const double* magnitudes = analysis.recompute();

    STEP(compareSpectra(
        magnitudes, directMagnitudes(retainedBlock(values, to, 0.7), std::min(count, to), true)));
}

void TestSpectralAnalysis::computeReusesStorage() {
    const QVector<double> first = testSignal(64, 0.0);
    const QVector<double> second = testSignal(64, 3.0);
    SpectralAnalysis analysis(64);
    const double* magnitudes = analysis.compute(first.constData(), 64, 0.0);

    // Compares addresses, not contents. At a constant size a caller may hold on to the pointer,
    // but each calculation overwrites what it read there before.
    QCOMPARE(analysis.compute(second.constData(), 64, 3.0), magnitudes);
    QCOMPARE(analysis.recompute(), magnitudes);
    STEP(compareSpectra(magnitudes, directMagnitudes(retainedBlock(second, 64, 3.0), 64, true)));
}

// The transform length stays at 64 while the number of samples goes from 40 to 64 and back, so
// weights kept from the previous call would be wrong each time.
void TestSpectralAnalysis::windowFollowsBlockLength() {
    const QVector<double> shorter = testSignal(40, 0.0);
    const QVector<double> longer = testSignal(64, 0.0);
    SpectralAnalysis analysis(64);
    const double* magnitudes = analysis.compute(shorter.constData(), shorter.size(), 0.0);
    const QVector<double> first(magnitudes, magnitudes + 64);

    analysis.compute(longer.constData(), longer.size(), 0.0);
    // The samples serve directly as the block here, since they fill the whole length and the
    // offset is 0.
    STEP(compareSpectra(magnitudes, directMagnitudes(longer, 64, true)));
    analysis.compute(shorter.constData(), shorter.size(), 0.0);

    QCOMPARE(QVector<double>(magnitudes, magnitudes + 64), first);
}

// Unusual arguments must give a defined result. Size 0 still delivers a first bin, where the
// single sample less the offset is 3.0 - 0.5 = 2.5, unweighted although the window is on.
void TestSpectralAnalysis::degenerateSizesAndInputs() {
    SpectralAnalysis analysis(0);
    const double single = 3.0;
    COMPARE_EXACT(analysis.compute(&single, 1, 0.5)[0], 2.5);

    analysis.resize(4);
    // A null pointer counts as no samples even with a count of 4, and a negative count does the
    // same with a valid pointer; both give zeros.
    const double* magnitudes = analysis.compute(nullptr, 4, 0.0);
    for (int k = 0; k < 4; ++k) {
        COMPARE_EXACT(magnitudes[k], 0.0);
    }
    magnitudes = analysis.compute(&single, -3, 0.0);
    for (int k = 0; k < 4; ++k) {
        COMPARE_EXACT(magnitudes[k], 0.0);
    }
}

void TestSpectralAnalysis::sameAsComplexTransform_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("window");

    QTest::newRow("largest length, one capture zero-padded") << 65536 << 4096 << true;
    QTest::newRow("largest length, unwindowed") << 65536 << 4096 << false;
    // Only 512 of the 4096 samples are used, and the window spans those 512.
    QTest::newRow("smallest length, truncated") << 512 << 4096 << true;
    QTest::newRow("whole block") << 16384 << 16384 << true;
    // An odd length has no middle bin, and lengths 2 and 1 have no bins that are mirrored at all,
    // so these rows test the ends of the mirroring.
    QTest::newRow("odd length") << 45 << 45 << true;
    QTest::newRow("length two") << 2 << 2 << false;
    QTest::newRow("length one") << 1 << 1 << false;
}

// Every bin, the mirrored upper half included, is the magnitude of the complex transform of the
// same block to within rounding, whichever way and however often it is reached.
void TestSpectralAnalysis::sameAsComplexTransform() {
    QFETCH(int, size);
    QFETCH(int, count);
    QFETCH(bool, window);
    const double offset = 1.65;
    const QVector<double> values = testSignal(count, offset);
    SpectralAnalysis analysis(size);
    analysis.enableWindow(window);
    const QVector<double> expected = complexTransformMagnitudes(values, size, offset, window);

    STEP(compareSpectra(analysis.compute(values.constData(), count, offset), expected));
    // Repeated without new samples: the in-place work of the first calculation must not have
    // harmed the kept block.
    STEP(compareSpectra(analysis.recompute(), expected));
}

void TestSpectralAnalysis::everyFormMatchesPlainLoops_data() {
    QTest::addColumn<InstructionSet::Level>("form");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("count");
    // Rows are made at run time from the list of instruction sets, so their number can differ
    // between machines, and each row name carries the set's name.
    for (InstructionSet::Level form : allInstructionSets()) {
        const char* name = InstructionSet::name(form);
        // 301 is not a multiple of 2, 4 or 8, so a loop that handles several samples at a time has
        // some left over. The 1501 in the next row are cut to 1024, which leaves none.
        QTest::addRow("%s, zero-padded", name) << form << 512 << 301;
        QTest::addRow("%s, truncated", name) << form << 1024 << 1501;
    }
}

// Whichever instruction set its loops are built for, the spectrum is the very one that plain
// loops around the same transform give, with the window on and off, computed and recomputed.
void TestSpectralAnalysis::everyFormMatchesPlainLoops() {
    QFETCH(InstructionSet::Level, form);
    QFETCH(int, size);
    QFETCH(int, count);
    // Stands before the analysis is created, so that construction and all calculations happen with
    // the chosen form in force.
    RUN_IN_FORM(form);
    const double offset = 1.65;
    const QVector<double> values = testSignal(count, offset);
    SpectralAnalysis analysis(size);
    const QVector<double> windowed = plainMagnitudes(values, size, offset, true);
    const QVector<double> plain = plainMagnitudes(values, size, offset, false);

    // Comparing the bin number with -1 makes a failure message name the first bin that differs.
    QCOMPARE(firstDifferentBin(analysis.compute(values.constData(), count, offset), windowed), -1);
    analysis.enableWindow(false);
    QCOMPARE(firstDifferentBin(analysis.recompute(), plain), -1);
    // Computes afresh with the window off, since recompute() above reached the same spectrum from
    // the kept block. The last step goes back to the window in the same way.
    QCOMPARE(firstDifferentBin(analysis.compute(values.constData(), count, offset), plain), -1);
    analysis.enableWindow(true);
    QCOMPARE(firstDifferentBin(analysis.recompute(), windowed), -1);
}

// No widgets are involved, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestSpectralAnalysis)
#include "tst_spectralanalysis.moc"
