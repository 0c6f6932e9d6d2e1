#ifndef SPECTRUMPEAKMARKER_H
#define SPECTRUMPEAKMARKER_H

#include "SpectrumScale.h"

#include <QString>

class QCPItemText;
class QCPItemTracer;
class QCustomPlot;

// A ring on the spectrum's highest bin and, above it, the bin's frequency and level in the unit
// the bins are shown in. Items of the plot, made once.
class SpectrumPeakMarker {
public:
    explicit SpectrumPeakMarker(QCustomPlot* plot);

    void show(double frequency, double level, SpectrumScale::Unit unit, bool decibels);
    void hide();

    const QCPItemText* label() const;
    const QCPItemTracer* ring() const;

    static QString levelText(double level, SpectrumScale::Unit unit, bool decibels);

private:
    QCPItemTracer* point;
    QCPItemText* text;
};

#endif // SPECTRUMPEAKMARKER_H
