#include "ChannelMarkers.h"

#include <qcustomplot.h>

namespace {

const QMargins TagPadding(3, 1, 3, 1);
const QColor TagText(Qt::white);
// Room between two tags on one level, in pixels.
constexpr double TagGap = 4.0;
// QCustomPlot's layer of the grid, below the traces: the tags are drawn with the grid, which is
// drawn anew with the view, not with every capture's traces.
const QString TagLayer = QStringLiteral("grid");

} // namespace

ChannelMarkers::ChannelMarkers(QCustomPlot* owner) : plot(owner) {}

int ChannelMarkers::shown() const {
    return markers.size();
}

const QCPItemText* ChannelMarkers::tag(int i) const {
    return tags.value(i);
}

// Tags beyond those ever needed are made now and kept hidden when fewer channels are on.
QCPItemText* ChannelMarkers::tagAt(int i) {
    while (tags.size() <= i) {
        auto* made = new QCPItemText(plot);
        made->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        made->setTextAlignment(Qt::AlignLeft);
        made->setPadding(TagPadding);
        made->setColor(TagText);
        made->setSelectable(false);
        made->setLayer(TagLayer);
        made->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        made->position->setTypeY(QCPItemPosition::ptPlotCoords);
        tags.append(made);
    }
    return tags[i];
}

// The tag's bottom left corner lies on the channel's zero level, so that it sits at the foot of
// the channel's own band; the first tag on a level starts at the left edge, a later one right
// of the tag before it on that level.
void ChannelMarkers::place() {
    for (int i = 0; i < markers.size(); ++i) {
        const Marker& marker = markers[i];
        QCPItemText* made = tagAt(i);
        made->setText(QStringLiteral("CH%1").arg(marker.channel));
        made->setBrush(QBrush(marker.colour));
        made->setPen(QPen(marker.colour));
        QCPItemText* before = nullptr;
        for (int j = i - 1; j >= 0 && !before; --j) {
            if (markers[j].level == marker.level)
                before = tags[j];
        }
        if (before) {
            made->position->setParentAnchorX(before->bottomRight);
            made->position->setTypeX(QCPItemPosition::ptAbsolute);
            made->position->setCoords(TagGap, marker.level);
        } else {
            made->position->setParentAnchorX(nullptr);
            made->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
            made->position->setCoords(0.0, marker.level);
        }
        made->setVisible(true);
    }
    for (int i = markers.size(); i < tags.size(); ++i)
        tags[i]->setVisible(false);
}
