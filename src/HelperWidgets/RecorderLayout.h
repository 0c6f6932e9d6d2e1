#ifndef RECORDERLAYOUT_H
#define RECORDERLAYOUT_H

#include <QString>

class ExtendedPlot;
class QLabel;
class QPushButton;
class QWidget;

// The buttons of a recorder's side panel; their owner connects them to its slots.
struct RecorderButtons {
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* clear = nullptr;
    QPushButton* computeNoise = nullptr;
};

// What the single and the multi-channel recorder windows share: the strip-chart plot and the
// side panel beside it.
namespace RecorderLayout {

// Home ranges before anything is recorded: the time window and the converters' voltage range.
constexpr double InitialMinValue = 0.0;
constexpr double InitialMaxValue = 3.3;
// Space kept above and below the recorded extremes.
constexpr double ValueMargin = 0.1;

// Axis labels, title, cursor formats for an axis in seconds, point markers and the home view.
void setUpPlot(ExtendedPlot* plot, const QString& title, const QString& yLabel, double window);
// A recorder keeps recording while hidden but draws only while shown; its showEvent draws what
// came meanwhile.
void replotIfShown(const QWidget* window, ExtendedPlot* plot);
// Lays out the plot beside the panel of buttons and the noise label, all children of window.
RecorderButtons buildPanel(QWidget* window, ExtendedPlot* plot, QLabel* noiseDisplay);

} // namespace RecorderLayout

#endif // RECORDERLAYOUT_H
