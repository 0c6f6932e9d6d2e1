#ifndef CHANNELMARKERS_H
#define CHANNELMARKERS_H

#include "SteadyList.h"

#include <QColor>
#include <QVector>

class QCPItemText;
class QCustomPlot;

// Tags at the plot's left edge that name each channel's trace ("CH1" …) in the trace's colour,
// each sitting on its channel's zero level. Channels that share a zero level (the traces drawn
// on their own volts) line up side by side on it. The tags are items of the plot, made once and
// reused; they are rewritten only when the channels, their colours or their levels change. They
// lie below the traces, with the grid, so that a capture redraws the traces without them; the
// owner has the drawing below the traces redone when they change.
class ChannelMarkers {
public:
    struct Marker {
        int channel;
        double level;
        QColor colour;
        bool operator==(const Marker& other) const {
            return channel == other.channel && level == other.level && colour == other.colour;
        }
    };

    explicit ChannelMarkers(QCustomPlot* plot);

    // Shows count markers, markerOf(i) giving the i-th, in the order of the traces. True when
    // they changed.
    template <typename MarkerOf> bool take(int count, MarkerOf markerOf) {
        if (!replaceWhenChanged(markers, count, markerOf))
            return false;
        place();
        return true;
    }

    int shown() const;
    // The tag of the i-th marker shown.
    const QCPItemText* tag(int i) const;

private:
    void place();
    QCPItemText* tagAt(int i);

    QCustomPlot* plot;
    QVector<Marker> markers;
    QVector<QCPItemText*> tags;
};

#endif // CHANNELMARKERS_H
