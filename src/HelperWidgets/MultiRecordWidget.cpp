/*
 * Records values of several channels against a shared time and plots them. A row is one
 * recordPrepare(), which sets the time, then record() for its channels, then recordSubmit(), which
 * scrolls, zooms and asks for a replot. With a fixed channel count the channels are made up front
 * and can be drawn offset; with a count of zero each is made at the first value for its slot. The
 * value range gathered by record() drives the vertical zoom.
 */
#include "MultiRecordWidget.h"

#include "DataSet.h"
#include "ExtendedPlot.h"
#include "MultiRecordWidgetChannel.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <algorithm>

namespace {

// Width of the quint32 mask of hidden channels; shifting by this much or more would be undefined,
// hence the range checks before each shift.
constexpr int MaskBits = 32;

} // namespace

MultiRecordWidget::MultiRecordWidget(QString title, QString yLabel, bool closeOnlyHides,
                                     double timeWindow, unsigned fixedChannels)
    : Recorder(closeOnlyHides, timeWindow), channelCount(fixedChannels),
      channelsMenu(new QMenu(tr("Channels visibility"), plot)),
      singleChannelMenu(new QMenu(tr("Show single channel"), plot)),
      showAllAction(new QAction(tr("Show all channels"), plot)),
      offsetAction(new QAction(tr("Offset channels"), plot)) {
    setUpPlot(title, yLabel);
    offsetAction->setCheckable(true);
    QMenu* menu = plot->getContextMenu();
    menu->addSeparator();
    menu->addMenu(channelsMenu);
    menu->addMenu(singleChannelMenu);
    menu->addAction(showAllAction);
    menu->addAction(offsetAction);
    connect(showAllAction, &QAction::triggered, this, &MultiRecordWidget::showAll);
    connect(offsetAction, &QAction::triggered, this, &MultiRecordWidget::enableOffset);
    for (unsigned i = 0; i < channelCount; ++i) {
        createChannel(static_cast<int>(i));
    }

    buildPanel();
}

void MultiRecordWidget::setChannelVisibility(int index, bool visible) {
    if (index < 0 || index >= MaskBits) {
        return;
    }
    // Index 3 gives bit 8: hiding sets it, showing clears it, and the other channels' bits stay.
    // createChannel() reads the mask, so a channel made again after clearRecord() starts out
    // hidden if its bit is set.
    const quint32 bit = quint32(1) << index;
    hiddenChannels = visible ? (hiddenChannels & ~bit) : (hiddenChannels | bit);
}

void MultiRecordWidget::recordPrepare() {
    if (!isRecording()) {
        return;
    }
    if (clock.hasStarted()) {
        clock.measure();
    } else {
        clock.start();
    }
    time = clock.seconds();
}

void MultiRecordWidget::recordPrepare(float timeStep) {
    if (!isRecording()) {
        return;
    }
    // The first row only starts the clock, so its timeStep is not used; steps count from the
    // second row on.
    if (clock.hasStarted()) {
        clock.step(timeStep);
    } else {
        clock.start();
    }
    time = clock.seconds();
}

void MultiRecordWidget::record(float value, int slot) {
    // With 4 fixed channels, slots 0 to 3 pass and slot 4 is dropped. Without a fixed count no
    // slot is turned away here.
    if (fixedMode() && (slot < 0 || slot >= static_cast<int>(channelCount))) {
        return;
    }
    if (!isRecording()) {
        return;
    }
    // The first value replaces the limits of the empty plot instead of widening them: 5 and then 3
    // give a range of 3 to 5.
    if (!haveRange) {
        minValue = value;
        maxValue = value;
        haveRange = true;
    } else {
        minValue = qMin(minValue, double(value));
        maxValue = qMax(maxValue, double(value));
    }
    // value() looks the slot up without inserting a null entry, which the loops over the channels
    // would dereference.
    MultiRecordWidgetChannel* channel = channels.value(slot, nullptr);
    if (!channel) {
        channel = createChannel(slot);
    }
    channel->append(time, value);
}

void MultiRecordWidget::recordSubmit() {
    // The view stands still until the record outgrows the window; with a window of 10, time 12
    // shows 2 to 12.
    if (time > window) {
        plot->lazyZoomX(time - window, time);
    }
    // The gathered range holds values without their offsets, so stacked channels are fitted by
    // their count instead.
    if (offsetShown()) {
        plot->lazyZoomY(-ValueMargin, DataSet::OffsetSpacing * channelCount + ValueMargin);
    } else {
        zoomToValues();
    }
    replotIfShown();
}

void MultiRecordWidget::recordSimple(float value) {
    recordPrepare();
    record(value, 0);
    recordSubmit();
}

void MultiRecordWidget::showAll() {
    for (MultiRecordWidgetChannel* channel : qAsConst(channels)) {
        channel->toggleVisibility(true);
    }
}

void MultiRecordWidget::hideAll() {
    for (MultiRecordWidgetChannel* channel : qAsConst(channels)) {
        channel->toggleVisibility(false);
    }
}

void MultiRecordWidget::enableOffset(bool on) {
    if (!fixedMode()) {
        return;
    }
    // setChecked() emits toggled(), not triggered(), so bringing the menu entry into step does not
    // call this slot again.
    if (offsetAction->isChecked() != on) {
        offsetAction->setChecked(on);
    }
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        it.value()->setOffset(on ? it.key() * DataSet::OffsetSpacing : 0.0);
    }
    if (on) {
        plot->lazyZoomY(-ValueMargin, DataSet::OffsetSpacing * channelCount);
    } else {
        zoomToValues();
    }
    replotIfShown();
}

void MultiRecordWidget::clearRecord() {
    if (fixedMode()) {
        for (MultiRecordWidgetChannel* channel : qAsConst(channels)) {
            channel->clearData();
        }
    } else {
        // Deleting leaves dangling pointers in the container, so it is emptied right after.
        qDeleteAll(channels);
        channels.clear();
        plot->clearGraphs();
    }
    plot->resetZoom(0.0, InitialMinValue, window, InitialMaxValue);
    plot->removeAllCursors();
    replotIfShown();
    // Until the next value arrives, zoomToValues() works with these limits, for instance when the
    // offset is switched off.
    minValue = InitialMinValue;
    maxValue = InitialMaxValue;
    clock.reset();
    time = NoRow;
    haveRange = false;
}

void MultiRecordWidget::computeNoise() {
    const QString text = noiseOfChannels();
    // With no deviation to show, the display keeps its earlier text.
    if (!text.isEmpty()) {
        noiseDisplay->setText(text);
    }
}

// Every channel in channel order, hidden ones too: hiding is a matter of the view.
QVector<RecordTable::Column> MultiRecordWidget::recordedColumns() const {
    QList<int> indices = channels.keys();
    std::sort(indices.begin(), indices.end());
    QVector<RecordTable::Column> columns;
    for (int index : qAsConst(indices)) {
        // The column is given the address of the channel's own series, so it must not be used
        // after clearRecord() has deleted the channels.
        columns.append({channelName(index), &channels.value(index)->getSeries()});
    }
    return columns;
}

bool MultiRecordWidget::fixedMode() const {
    return channelCount > 0;
}

bool MultiRecordWidget::offsetShown() const {
    return fixedMode() && offsetAction->isChecked();
}

MultiRecordWidgetChannel* MultiRecordWidget::createChannel(int index) {
    auto* channel =
        new MultiRecordWidgetChannel(this, plot, index, !hiddenByUser(index), channelName(index));
    channels.insert(index, channel);
    channelsMenu->addAction(channel->getVisibleAction());
    singleChannelMenu->addAction(channel->getShowOnlyAction());
    return channel;
}

QString MultiRecordWidget::channelName(int index) {
    return tr("Channel %1").arg(index);
}

bool MultiRecordWidget::hiddenByUser(int index) const {
    // Indices outside 0 to 31 have no bit and count as shown.
    return index >= 0 && index < MaskBits && (hiddenChannels & (quint32(1) << index)) != 0;
}

void MultiRecordWidget::zoomToValues() {
    plot->lazyZoomY(minValue - ValueMargin, maxValue + ValueMargin);
}

// One line per channel that holds enough values for a deviation, in channel order; empty when
// no channel does.
QString MultiRecordWidget::noiseOfChannels() const {
    QList<int> indices = channels.keys();
    std::sort(indices.begin(), indices.end());
    QStringList lines;
    for (int index : qAsConst(indices)) {
        double noise;
        // noise starts uninitialised and is read only after sampleDeviation() reports success.
        if (channels.value(index)->getSeries().sampleDeviation(&noise)) {
            lines.append(tr("Channel %1: %2").arg(index).arg(noise, 0, 'g', 6));
        }
    }
    if (lines.isEmpty()) {
        return QString();
    }
    return tr("Noise:") + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}
