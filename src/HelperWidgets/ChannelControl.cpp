/*
 * Lays out a check box and a trigger button for each channel and turns clicks and presses into
 * signals. The check boxes themselves hold the channel state: the mask is put together from them
 * on demand, bit 0 for the first channel. Changes made through click() take the user's path and
 * are reported, those made through setChecked() are not.
 */
#include "ChannelControl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QRadioButton>

namespace {

constexpr int ColumnStretch = 5;

} // namespace

ChannelControl::ChannelControl(int channels, unsigned int activeMask)
    : channelCount(channels), buttonGroup(new QButtonGroup(this)) {
    // The mask travels under its own name, so queued connections and spies can carry it.
    qRegisterMetaType<uint32_t>("uint32_t");
    auto* layout = new QGridLayout(this);
    buttonGroup->setExclusive(true);
    for (int i = 0; i < channelCount; ++i) {
        auto* box = new QCheckBox(tr("Channel %1").arg(i + 1));
        auto* trigger = new QRadioButton(tr("Trigger"));
        box->setChecked(activeMask & (1u << i));
        layout->addWidget(box, i, 0);
        layout->addWidget(trigger, i, 1);
        // The channel number is the button's id, so checkedId() and idPressed() give channels
        // directly.
        buttonGroup->addButton(trigger, i);
        checkBoxes.append(box);
        triggerButtons.append(trigger);
        // Only the user's clicks are reported; setting a box from code stays silent.
        connect(box, &QCheckBox::clicked, this, &ChannelControl::checkBoxEvent);
    }
    if (channelCount > 0)
        triggerButtons.first()->setChecked(true);
    layout->setColumnStretch(0, ColumnStretch);
    layout->setColumnStretch(1, ColumnStretch);
    // idPressed comes before the button is checked, so a receiver takes the channel from the
    // signal: getTriggerChannel() may still give the previous one.
    connect(buttonGroup, &QButtonGroup::idPressed, this, &ChannelControl::radioButtonEvent);
}

uint32_t ChannelControl::getActiveChannelMask() {
    uint32_t mask = 0;
    for (int i = 0; i < channelCount; ++i) {
        if (checkBoxes[i]->isChecked())
            mask |= 1u << i;
    }
    return mask;
}

int ChannelControl::getTriggerChannel() const {
    return buttonGroup->checkedId();
}

void ChannelControl::chooseChannels(uint32_t channelMask) {
    for (int i = 0; i < channelCount; ++i) {
        // Each click reports the mask reached so far: going from 0b0011 to 0b0101 emits 0b0001,
        // then 0b0101.
        if (checkBoxes[i]->isChecked() != bool(channelMask & (1u << i)))
            checkBoxes[i]->click();
    }
}

void ChannelControl::chooseTriggerChannel(int channel) {
    if (channel >= 0 && channel < channelCount)
        triggerButtons[channel]->click();
}

void ChannelControl::showChannels(uint32_t channelMask, int triggerChannel) {
    for (int i = 0; i < channelCount; ++i)
        checkBoxes[i]->setChecked(channelMask & (1u << i));
    if (triggerChannel >= 0 && triggerChannel < channelCount)
        triggerButtons[triggerChannel]->setChecked(true);
}

void ChannelControl::checkBoxEvent() {
    emit changedActiveChannels(getActiveChannelMask());
}

void ChannelControl::radioButtonEvent(int channel) {
    emit changedTriggerChannel(channel);
}
