#include "SpectralAnalysisWidget.h"

#include "DataConverter.h"
#include "ExtendedPlot.h"
#include "ReadoutLabel.h"
#include "SettingRanges.h"
#include "SliderControl.h"
#include "SpectralAnalysis.h"
#include "SpectrumScale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

const auto& FftSizes = SettingRanges::Spectrum::TransformLengths;
const int InitialFftSize = FftSizes[0];
const double InitialHomeX = 100.0;
const double InitialHomeY = 1.0;
// The x axis is in hertz.
const double HertzPerUnit = 1.0;
// The widest main frequency the label is sized for: six significant digits with the widest
// prefix, and a bin width that needs an exponent in that unit.
const double WidestScaledFrequency = 888.888;
const double WidestBinWidth = -8.88888e-05;
const char WidestPrefix[] = "M";

// The entries of the unit box, in the order of SpectrumScale::Unit.
const char* const UnitNames[] = {QT_TRANSLATE_NOOP("SpectralAnalysisWidget", "X"),
                                 QT_TRANSLATE_NOOP("SpectralAnalysisWidget", "Vrms"),
                                 QT_TRANSLATE_NOOP("SpectralAnalysisWidget", "dBV")};

int halfSizeOf(int size) {
    return size / 2 + 1;
}

} // namespace

SpectralAnalysisWidget::SpectralAnalysisWidget()
    : analysis(std::make_unique<SpectralAnalysis>(InitialFftSize)), plot(new ExtendedPlot(this)),
      values(halfSizeOf(InitialFftSize), 0.0), fftSize(InitialFftSize),
      halfSize(halfSizeOf(InitialFftSize)),
      averaging(unsigned(SettingRanges::Spectrum::Averaging.initial)) {
    setUpPlot();
    buildPanel();
    peakMarker = std::make_unique<SpectrumPeakMarker>(plot);
}

// Hidden while its members still stand: hiding the active window takes the focus from a value
// field, which then reports its value to this window's slots.
SpectralAnalysisWidget::~SpectralAnalysisWidget() {
    hide();
}

void SpectralAnalysisWidget::input(const double* samples, int count, double offset, double rate) {
    const double* magnitudes = analysis->compute(samples, count, offset);
    // Frequencies are laid out in ascending order: a rate that is not positive is no rate.
    if (rate > 0.0) {
        sampleRate = rate;
    }
    displayData(magnitudes);
}

void SpectralAnalysisWidget::displayData(const double* magnitudes) {
    const double step = sampleRate / fftSize;
    if (magnitudes) {
        std::copy(magnitudes, magnitudes + halfSize, values.data());
        averaging.commit(&values);
        amplitude = {analysis->weightSum(), fftSize};
    }
    plot->lazyZoomX(0.0, sampleRate / 2);

    const QVector<double>& averaged = *averaging.getResult();
    const int shown = qMin(averaged.size(), halfSize);
    QCPGraphDataContainer& points = *plot->graph(0)->data();
    if (points.size() != shown) {
        points.set(QVector<QCPGraphData>(shown), true);
        plottedStep = std::numeric_limits<double>::quiet_NaN();
    }
    const SpectrumScale::Peak peak = plotBins(averaged.constData(), step, points);
    const bool decibels =
        unit == SpectrumScale::Unit::Dbv || (unit == SpectrumScale::Unit::Magnitude && logScale);
    // In dBV every bin may lie below zero; only a spectrum with no bin above the floor has no
    // height to show.
    if (peak.index >= 0 || unit == SpectrumScale::Unit::Magnitude) {
        const SpectrumScale::Range home = SpectrumScale::homeRange(peak, decibels);
        plot->lazyZoomY(home.lower, home.upper);
    }
    showPeak(peak, step);
    replotIfShown();
    showMainFrequency(peak.index, step);
}

void SpectralAnalysisWidget::showPeak(const SpectrumScale::Peak& peak, double step) {
    if (peak.index < 0) {
        peakMarker->hide();
        return;
    }
    peakMarker->show(peak.index * step, peak.maximum, unit, logScale);
}

// The level below which no bin is taken for the peak: zero for the transform's own scale, as
// the main frequency always had it; the floor of the dBV scale.
double SpectralAnalysisWidget::lowestPeak() const {
    return unit == SpectrumScale::Unit::Dbv ? SpectrumScale::DbvFloor : 0.0;
}

// The spectrum is written straight into the graph's points, without a copy on the way; the
// frequencies are rewritten only when the bin width changes.
SpectrumScale::Peak SpectralAnalysisWidget::plotBins(const double* bins, double step,
                                                     QCPGraphDataContainer& points) {
    if (step != plottedStep) {
        int k = 0;
        for (auto point = points.begin(); point != points.end(); ++point, ++k) {
            point->key = k * step;
        }
        plottedStep = step;
    }
    const int count = points.size();
    // The container's iterator is a pointer in Qt 5 only.
    QCPGraphData* point = count > 0 ? &*points.begin() : nullptr;
    const SpectrumScale::AmplitudeScale volts = amplitude;
    switch (unit) {
    case SpectrumScale::Unit::Vrms:
        for (int k = 0; k < count; ++k) {
            point[k].value = volts.vrms(k, bins[k]);
        }
        break;
    case SpectrumScale::Unit::Dbv:
        for (int k = 0; k < count; ++k) {
            point[k].value = SpectrumScale::toDbv(volts.vrms(k, bins[k]));
        }
        break;
    case SpectrumScale::Unit::Magnitude:
        if (logScale) {
            for (int k = 0; k < count; ++k) {
                point[k].value = SpectrumScale::toDecibels(bins[k]);
            }
        } else {
            for (int k = 0; k < count; ++k) {
                point[k].value = bins[k];
            }
        }
        break;
    }
    return SpectrumScale::findPeak(
        count, [point](int k) { return point[k].value; }, lowestPeak());
}

double SpectralAnalysisWidget::convertToLog(double value) {
    return SpectrumScale::toDecibels(value);
}

double SpectralAnalysisWidget::convertFromLog(double value) {
    return SpectrumScale::fromDecibels(value);
}

void SpectralAnalysisWidget::parametersChange() {
    const int selected = FftSizes[qMax(sizeBox->currentIndex(), 0)];
    const bool sizeChanged = selected != fftSize;
    if (sizeChanged) {
        analysis->resize(selected);
        fftSize = selected;
        halfSize = halfSizeOf(selected);
        values.resize(halfSize);
    }
    analysis->enableWindow(windowBox->isChecked());
    logScale = logBox->isChecked();
    unit = static_cast<SpectrumScale::Unit>(qMax(unitBox->currentIndex(), 0));
    logBox->setEnabled(unit == SpectrumScale::Unit::Magnitude);
    labelAxisAndCursors();
    const double* magnitudes = analysis->recompute();
    // A new length shows at once; the window alone waits for the next capture.
    displayData(sizeChanged ? magnitudes : nullptr);
}

// Runs after parametersChange(), which has given the cursors the scale's label formats; a Y
// cursor stays on the same magnitude.
void SpectralAnalysisWidget::logScaleToggled() {
    plot->updateCursorLabels(nullptr, logScale ? &SpectralAnalysisWidget::convertToLog
                                               : &SpectralAnalysisWidget::convertFromLog);
}

// The volts scales label their axis and cursors with their unit; the transform's own scale
// keeps its labels, the dB ones while the logarithmic scale is on.
void SpectralAnalysisWidget::labelAxisAndCursors() {
    switch (unit) {
    case SpectrumScale::Unit::Vrms:
        plot->yAxis->setLabel(tr("Amplitude (Vrms)"));
        plot->yCursorFormat = QStringLiteral("%{y'} %{u}Vrms");
        plot->ySpaceFormat = QStringLiteral("ΔV = %{y'} %{u}Vrms");
        return;
    case SpectrumScale::Unit::Dbv:
        plot->yAxis->setLabel(tr("Amplitude (dBV)"));
        plot->yCursorFormat = QStringLiteral("%{y} dBV");
        plot->ySpaceFormat = QStringLiteral("ΔV = %{y} dB");
        return;
    case SpectrumScale::Unit::Magnitude:
        break;
    }
    plot->yAxis->setLabel(logScale ? tr("X (dB)") : tr("X"));
    plot->yCursorFormat = logScale ? QStringLiteral("%{y} dB") : QStringLiteral("%{y}");
    plot->ySpaceFormat = logScale ? QStringLiteral("ΔX = %{y} dB") : QStringLiteral("ΔX = %{y}");
}

// The cursors stay where they are on the plot; their labels read the new unit.
void SpectralAnalysisWidget::unitChanged() {
    plot->updateCursorLabels();
}

void SpectralAnalysisWidget::configureAveraging(float value) {
    averaging.setAveraging(static_cast<unsigned int>(qMax(value, 0.0f)));
}

void SpectralAnalysisWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spectra that arrived while hidden were not drawn.
    plot->replot();
}

void SpectralAnalysisWidget::insertPanelControl(QWidget* control) {
    // The stretch that ends the panel stays last.
    panel->insertWidget(panel->count() - 1, control);
}

void SpectralAnalysisWidget::buildPanel() {
    sizeBox = new QComboBox(this);
    for (int size : FftSizes) {
        sizeBox->addItem(QString::number(size));
    }
    windowBox = new QCheckBox(tr("Hamming window"), this);
    windowBox->setChecked(true);
    logBox = new QCheckBox(tr("Logarithmic scale"), this);
    unitBox = new QComboBox(this);
    unitBox->setObjectName(QStringLiteral("unitBox"));
    for (const char* name : UnitNames) {
        unitBox->addItem(tr(name));
    }
    resetButton = new QPushButton(tr("Reset zoom"), this);
    averagingSlider =
        new SliderControl(tr("Averaging: %1 samples"), SettingRanges::Spectrum::Averaging);
    mainFrequencyLabel = new ReadoutLabel(
        tr("Main frequency:"),
        {mainFrequencyText(WidestScaledFrequency, WidestBinWidth, QLatin1String(WidestPrefix))},
        this);

    connect(sizeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SpectralAnalysisWidget::parametersChange);
    connect(windowBox, &QCheckBox::stateChanged, this, &SpectralAnalysisWidget::parametersChange);
    connect(logBox, &QCheckBox::stateChanged, this, &SpectralAnalysisWidget::parametersChange);
    connect(logBox, &QCheckBox::stateChanged, this, &SpectralAnalysisWidget::logScaleToggled);
    connect(unitBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SpectralAnalysisWidget::parametersChange);
    connect(unitBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SpectralAnalysisWidget::unitChanged);
    connect(resetButton, &QPushButton::pressed, plot, &ExtendedPlot::resetZoomAndReplot);
    connect(averagingSlider, &SliderControl::valueChanged, this,
            &SpectralAnalysisWidget::configureAveraging);

    panel = new QVBoxLayout;
    panel->addWidget(new QLabel(tr("Number of samples:"), this));
    panel->addWidget(sizeBox);
    panel->addWidget(windowBox);
    panel->addWidget(logBox);
    panel->addWidget(new QLabel(tr("Unit:"), this));
    panel->addWidget(unitBox);
    panel->addWidget(resetButton);
    panel->addWidget(averagingSlider);
    panel->addWidget(mainFrequencyLabel, 0, Qt::AlignLeft);
    panel->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(plot, 1);
    layout->addLayout(panel, 0);
}

void SpectralAnalysisWidget::setUpPlot() {
    plot->xAxis->setLabel(tr("Frequency (Hz)"));
    plot->yAxis->setLabel(tr("X"));
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->setMinimumSize(ExtendedPlot::MinimumWidth, ExtendedPlot::MinimumHeight);
    plot->resetZoom(0.0, 0.0, InitialHomeX, InitialHomeY);
    plot->addGraph();
    plot->xCursorFormat = QStringLiteral("%{x'} %{u}Hz");
    plot->xSpaceFormat = QStringLiteral("Δf = %{x'} %{u}Hz");
    plot->yCursorFormat = QStringLiteral("%{y}");
    plot->ySpaceFormat = QStringLiteral("ΔX = %{y}");
    plot->setFrequencyMultiplier(HertzPerUnit);
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, new QCPTextElement(plot, tr("Spectrum / FFT")));
}

// The centre of the highest bin, give or take one bin width, in the same prefixed unit.
// Without any bin above zero there is no main frequency to name.
void SpectralAnalysisWidget::showMainFrequency(int mainIndex, double step) {
    if (mainIndex < 0) {
        mainFrequencyLabel->setReading(tr("Main frequency: ---"));
        return;
    }
    const double frequency = mainIndex * step;
    double scaled;
    const char* prefix = DataConverter::getUnitPrefix(frequency, &scaled);
    // Bin 0 is 0 Hz, which has no prefix: the bin width then stays in hertz.
    const double unitScale = frequency != 0.0 ? scaled / frequency : 1.0;
    mainFrequencyLabel->setReading(
        mainFrequencyText(scaled, step * unitScale, QString::fromLatin1(prefix)));
}

QString SpectralAnalysisWidget::mainFrequencyText(double scaled, double binWidth,
                                                  const QString& prefix) {
    return tr("Main frequency: %1 %3Hz\n   ± %2")
        .arg(scaled, 0, 'g')
        .arg(binWidth, 0, 'g')
        .arg(prefix);
}

// A spectrum for every capture, drawn at most once per frame of the screen.
void SpectralAnalysisWidget::replotIfShown() {
    if (isVisible()) {
        plot->replotAtNextFrame();
    }
}
