#ifndef SPECTRALANALYSISWIDGET_H
#define SPECTRALANALYSISWIDGET_H

#include "DataAveraging.h"
#include "SpectrumPeakMarker.h"
#include "SpectrumScale.h"

#include <QVector>
#include <QWidget>
#include <qcustomplot.h>

#include <limits>
#include <memory>

class ExtendedPlot;
class QCheckBox;
class QComboBox;
class QLabel;
class ReadoutLabel;
class QPushButton;
class SliderControl;
class SpectralAnalysis;
class QVBoxLayout;

// The magnitude spectrum of one oscilloscope channel (the first unless the user picks another),
// fed with every capture whether shown or not: transform length, Hamming window, linear or dB
// scale, block averaging of the linear magnitudes, and the frequency of the highest bin, also
// marked on the plot. Beside the transform's own magnitudes it shows the amplitude in volts rms
// or in dBV.
class SpectralAnalysisWidget : public QWidget {
    Q_OBJECT
public:
    // The controls that a saved setup reads and sets as the user does.
    struct SetupControls {
        QComboBox* transformLength;
        QCheckBox* hammingWindow;
        QCheckBox* logarithmicScale;
        SliderControl* averaging;
        QComboBox* unit;
    };

    SpectralAnalysisWidget();
    ~SpectralAnalysisWidget() override;

    SetupControls setupControls() const {
        return {sizeBox, windowBox, logBox, averagingSlider, unitBox};
    }

    void input(const double* samples, int count, double offset, double sampleRate);
    // Commits new magnitudes (N values) when given, then redraws the averaged spectrum.
    void displayData(const double* magnitudes);
    // A control of the window's owner, placed below the panel's own.
    void insertPanelControl(QWidget* control);

    static double convertToLog(double value);
    static double convertFromLog(double value);

public slots:
    void parametersChange();
    void logScaleToggled();
    void unitChanged();

protected slots:
    void configureAveraging(float value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    SpectrumScale::Peak plotBins(const double* bins, double step, QCPGraphDataContainer& points);
    void buildPanel();
    void setUpPlot();
    void showMainFrequency(int mainIndex, double step);
    void showPeak(const SpectrumScale::Peak& peak, double step);
    void labelAxisAndCursors();
    double lowestPeak() const;
    static QString mainFrequencyText(double scaled, double binWidth, const QString& prefix);
    void replotIfShown();

    std::unique_ptr<SpectralAnalysis> analysis;
    ExtendedPlot* plot;
    // The newest magnitudes of the bins shown, as committed to the averaging.
    QVector<double> values;
    double sampleRate = 100.0;
    // Bin width of the frequencies in the graph; NaN when they must be written anew.
    double plottedStep = std::numeric_limits<double>::quiet_NaN();
    bool logScale = false;
    SpectrumScale::Unit unit = SpectrumScale::Unit::Magnitude;
    // How the committed magnitudes become volts: the weights of the block they came from.
    SpectrumScale::AmplitudeScale amplitude;
    int fftSize;
    int halfSize;
    DataAveraging<double> averaging;
    QComboBox* sizeBox;
    QCheckBox* windowBox;
    QCheckBox* logBox;
    QComboBox* unitBox;
    QPushButton* resetButton;
    SliderControl* averagingSlider;
    ReadoutLabel* mainFrequencyLabel;
    QVBoxLayout* panel = nullptr;
    std::unique_ptr<SpectrumPeakMarker> peakMarker;
};

#endif // SPECTRALANALYSISWIDGET_H
