#ifndef CHANNELBANDS_H
#define CHANNELBANDS_H

#include "SteadyList.h"

#include <QVector>

// Where stacked channels' traces begin on a plot: a channel's own volts are the plot's less its
// band's offset. A Y cursor names the channel in whose band it lies and reads its volts.
class ChannelBands {
public:
    struct Band {
        double offset;
        int channel;
        bool operator==(const Band& other) const {
            return offset == other.offset && channel == other.channel;
        }
    };

    // Takes count bands, from the lowest up, that bandOf(i) gives; none when the channels are
    // drawn on their own volts. A steady stream of captures keeps its bands: they are compared
    // in place and rebuilt only when they change. True when they changed.
    template <typename BandOf> bool take(int count, BandOf bandOf) {
        return replaceWhenChanged(bands, count, bandOf);
    }

    // The band in which y lies, or null without bands; below the lowest band is still the
    // lowest channel, above the highest the highest.
    const Band* bandAt(double y) const {
        const Band* band = bands.isEmpty() ? nullptr : &bands.first();
        for (const Band& candidate : bands) {
            if (candidate.offset <= y)
                band = &candidate;
        }
        return band;
    }

private:
    QVector<Band> bands;
};

#endif // CHANNELBANDS_H
