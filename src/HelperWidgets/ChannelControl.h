#ifndef CHANNELCONTROL_H
#define CHANNELCONTROL_H

#include <QVector>
#include <QWidget>

#include <cstdint>

class QButtonGroup;
class QCheckBox;
class QRadioButton;

// Switches channels on and off and picks the trigger channel. It only reports the user's
// clicks; channels are numbered from 0 in the signals and from 1 in the captions.
class ChannelControl : public QWidget {
    Q_OBJECT
public:
    ChannelControl(int channels, unsigned int activeMask);

    uint32_t getActiveChannelMask();
    // The 0-based channel whose trigger button is selected.
    int getTriggerChannel() const;
    // As the user does it: every box whose state differs from the mask is clicked, and each
    // click is reported.
    void chooseChannels(uint32_t channelMask);
    // As a press of the channel's trigger button, reported also when it is selected already.
    void chooseTriggerChannel(int channel);
    // Shows the channels and the trigger channel as given, without reporting them.
    void showChannels(uint32_t channelMask, int triggerChannel);

signals:
    void changedActiveChannels(uint32_t channelMask);
    void changedTriggerChannel(int channel);

protected slots:
    void checkBoxEvent();
    void radioButtonEvent(int channel);

private:
    int channelCount;
    QVector<QCheckBox*> checkBoxes;
    QVector<QRadioButton*> triggerButtons;
    QButtonGroup* buttonGroup;
};

#endif // CHANNELCONTROL_H
