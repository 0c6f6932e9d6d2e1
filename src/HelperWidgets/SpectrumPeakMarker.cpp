/*
 * Marks one point of a plot with a ring and a two-line label giving its frequency and level. The
 * constructor creates both items hidden and ties the label to the ring, so show() places the ring
 * in plot coordinates and the label follows it. Neither show() nor hide() replots, so a change
 * appears with the plot's next replot.
 */
#include "SpectrumPeakMarker.h"

#include "DataConverter.h"

#include <qcustomplot.h>

namespace {

const QColor MarkerColour(Qt::darkRed);
constexpr double RingSize = 9.0;
// The label hangs beside the ring, below its centre: the home view puts the peak at the top.
constexpr double LabelSideways = 8.0;
constexpr double LabelDrop = 2.0;
const QMargins LabelPadding(3, 1, 3, 1);
constexpr int DecibelDecimals = 2;

QString prefixed(double value, const QString& unit) {
    double scaled;
    const char* prefix = DataConverter::getUnitPrefix(value, &scaled);
    return QStringLiteral("%1 %2%3").arg(scaled, 0, 'g').arg(QLatin1String(prefix), unit);
}

} // namespace

// Both items register with the plot, which owns and deletes them, so the marker must not be used
// once the plot is gone.
SpectrumPeakMarker::SpectrumPeakMarker(QCustomPlot* plot)
    : point(new QCPItemTracer(plot)), text(new QCPItemText(plot)) {
    point->setStyle(QCPItemTracer::tsCircle);
    point->setSize(RingSize);
    point->setPen(QPen(MarkerColour));
    point->setSelectable(false);
    // Attaching a parent anchor switches the label's position from plot coordinates to pixels, so
    // its coordinates become offsets from the ring's centre.
    text->position->setParentAnchor(point->position);
    text->setTextAlignment(Qt::AlignLeft);
    text->setPadding(LabelPadding);
    text->setColor(MarkerColour);
    text->setBrush(QBrush(Qt::white));
    text->setSelectable(false);
    hide();
}

void SpectrumPeakMarker::show(double frequency, double level, SpectrumScale::Unit unit,
                              bool decibels) {
    point->position->setCoords(frequency, level);
    // On the right half of the view the label hangs to the ring's left, so as to stay in view.
    const QCPAxis* frequencyAxis = point->position->keyAxis();
    // In a view of 0 to 50000 Hz the centre is 25000: a peak at 40000 has its label on the left,
    // one at exactly 25000 on the right.
    const bool rightHalf = frequencyAxis && frequency > frequencyAxis->range().center();
    text->setPositionAlignment((rightHalf ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    // Pixel y grows downwards, so a positive drop lowers the label's top edge. The sideways sign
    // must match the alignment above, or the text would cover the ring.
    text->position->setCoords(rightHalf ? -LabelSideways : LabelSideways, LabelDrop);
    text->setText(QStringLiteral("%1\n%2").arg(prefixed(frequency, QStringLiteral("Hz")),
                                               levelText(level, unit, decibels)));
    point->setVisible(true);
    text->setVisible(true);
}

void SpectrumPeakMarker::hide() {
    point->setVisible(false);
    text->setVisible(false);
}

const QCPItemText* SpectrumPeakMarker::label() const {
    return text;
}

const QCPItemTracer* SpectrumPeakMarker::ring() const {
    return point;
}

QString SpectrumPeakMarker::levelText(double level, SpectrumScale::Unit unit, bool decibels) {
    switch (unit) {
    case SpectrumScale::Unit::Vrms:
        return prefixed(level, QStringLiteral("Vrms"));
    case SpectrumScale::Unit::Dbv:
        return QStringLiteral("%1 dBV").arg(level, 0, 'f', DecibelDecimals);
    // Only plain magnitudes depend on the decibels flag, so they are handled after the switch;
    // there -3.456 in decibels reads "-3.46 dB".
    case SpectrumScale::Unit::Magnitude:
        break;
    }
    if (decibels)
        return QStringLiteral("%1 dB").arg(level, 0, 'f', DecibelDecimals);
    return QString::number(level, 'g');
}
