/*
 * Keeps the box, the picked channel and the mask of channels that are on in step, and tells
 * listeners when the channel read changes. A pick and a new mask take the same path: the measured
 * channel is noted, the state changed, then follow() refreshes the note and compares. setChoice()
 * only moves the box, whose signal does the rest.
 */
#include "ChannelSelector.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace {

// The box lists "First channel on" before the channels.
constexpr int FirstOnIndex = 0;

// Channels sit one place further down the box than their number: channel 2 is at index 3, and
// choiceAt(3) gives 2 again.
int indexOf(int choice) {
    return choice == MeasuredChannel::FirstOn ? FirstOnIndex : choice + 1;
}

int choiceAt(int index) {
    return index == FirstOnIndex ? MeasuredChannel::FirstOn : index - 1;
}

} // namespace

ChannelSelector::ChannelSelector(const QString& caption, int channels, uint32_t activeMask)
    : channel(channels), activeChannels(activeMask), channelBox(new QComboBox), note(new QLabel) {
    channelBox->setObjectName("channelBox");
    channelBox->addItem(QString());
    for (int i = 0; i < channels; ++i) {
        channelBox->addItem(tr("Channel %1").arg(i + 1));
    }
    updateFirstOnText();
    channelBox->setCurrentIndex(FirstOnIndex);
    note->setObjectName("channelNote");
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->hide();

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(caption), 0, 0);
    layout->addWidget(channelBox, 0, 1);
    layout->addWidget(note, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    // Connected last, so that filling the box emits nothing.
    connect(channelBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ChannelSelector::boxChanged);
}

int ChannelSelector::choice() const {
    return channel.choice();
}

int ChannelSelector::measuredChannel() const {
    return channel.channelAmong(activeChannels);
}

int ChannelSelector::streamIn(DataSet* capture) const {
    return channel.streamIn(capture);
}

QComboBox* ChannelSelector::box() const {
    return channelBox;
}

void ChannelSelector::setChoice(int choice) {
    channelBox->setCurrentIndex(
        indexOf(choice < 0 || choice >= channel.channels() ? MeasuredChannel::FirstOn : choice));
}

void ChannelSelector::setActiveChannels(uint32_t mask) {
    // Read before the mask is replaced, for follow() to compare: on "First channel on", going from
    // 0b01 to 0b10 turns 0 into 1.
    const int previous = measuredChannel();
    activeChannels = mask;
    updateFirstOnText();
    follow(previous);
}

void ChannelSelector::boxChanged(int index) {
    const int previous = measuredChannel();
    channel.pick(choiceAt(index));
    // Emitted even when the channel read stays the same, as when the first channel on is picked by
    // its own number.
    emit choiceChanged(channel.choice());
    follow(previous);
}

void ChannelSelector::follow(int previousChannel) {
    updateNote();
    const int now = measuredChannel();
    if (now != previousChannel) {
        emit measuredChannelChanged(now);
    }
}

// The entry names the channel it stands for, so that the user sees what is measured.
void ChannelSelector::updateFirstOnText() {
    // Asks a fresh selection, not the member, so the entry stays right while another channel is
    // picked.
    const int first = MeasuredChannel(channel.channels()).channelAmong(activeChannels);
    channelBox->setItemText(FirstOnIndex, first == MeasuredChannel::None
                                              ? tr("First channel on (none)")
                                              : tr("First channel on (%1)").arg(first + 1));
}

void ChannelSelector::updateNote() {
    QString text;
    const int now = measuredChannel();
    if (now == MeasuredChannel::None) {
        text = tr("No channel is on.");
    } else if (channel.standsIn(activeChannels)) {
        // With channel 3 picked and only channel 1 on, choice() is 2 and now is 0; captions count
        // from 1.
        text = tr("Channel %1 is off: channel %2 is read instead.")
                   .arg(channel.choice() + 1)
                   .arg(now + 1);
    }
    note->setText(text);
    note->setVisible(!text.isEmpty());
}
