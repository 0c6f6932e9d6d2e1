/*
 * Drives a ChannelControl as a user would and checks what it reports. Small helpers pick the check
 * box and radio button of a row out of the control's grid layout, and others turn recorded signal
 * emissions into plain lists. The click and press tests attach a spy to each of the two signals,
 * send mouse input and compare the reports with the expected ones. A spy records from its
 * construction onwards, so it has to exist before the first input.
 */
#include "ButtonHit.h"
#include "ChannelControl.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Column 0 of the grid holds the check boxes, one row per channel. The row has to exist:
// itemAtPosition returns null for an empty cell, and the result is used unchecked.
QCheckBox* channelBox(ChannelControl& control, int row) {
    auto* grid = qobject_cast<QGridLayout*>(control.layout());
    return qobject_cast<QCheckBox*>(grid->itemAtPosition(row, 0)->widget());
}

QRadioButton* triggerButton(ChannelControl& control, int row) {
    auto* grid = qobject_cast<QGridLayout*>(control.layout());
    return qobject_cast<QRadioButton*>(grid->itemAtPosition(row, 1)->widget());
}

QList<uint> masks(const QSignalSpy& spy) {
    QList<uint> values;
    for (const QList<QVariant>& arguments : spy)
        values.append(arguments.at(0).toUInt());
    return values;
}

QList<int> channels(const QSignalSpy& spy) {
    QList<int> values;
    for (const QList<QVariant>& arguments : spy)
        values.append(arguments.at(0).toInt());
    return values;
}

} // namespace

class ChannelControlTest : public QObject {
    Q_OBJECT
private slots:
    void construction_data();
    void construction();
    void channelClicks_data();
    void channelClicks();
    void triggerPresses_data();
    void triggerPresses();
    void changesFromCodeStaySilent();
};

void ChannelControlTest::construction_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<uint>("initialMask");

    QTest::newRow("oscilloscope") << 4 << 1u;
    QTest::newRow("second and fourth") << 4 << 0b1010u;
    QTest::newRow("none") << 4 << 0u;
    QTest::newRow("two channels, both on") << 2 << 0b11u;
}

void ChannelControlTest::construction() {
    QFETCH(int, count);
    QFETCH(uint, initialMask);

    ChannelControl control(count, initialMask);

    QCOMPARE(qobject_cast<QGridLayout*>(control.layout())->rowCount(), count);
    for (int row = 0; row < count; ++row) {
        QCOMPARE(channelBox(control, row)->text(), QString("Channel %1").arg(row + 1));
        // Bit n of the mask stands for row n: 0b1010 checks rows 1 and 3, shown as channels 2 and
        // 4.
        QCOMPARE(channelBox(control, row)->isChecked(), bool(initialMask & (1u << row)));
        QCOMPARE(triggerButton(control, row)->text(), QString("Trigger"));
        // Row 0 is the initial trigger whatever the mask says, so it is selected even in the data
        // row where no channel is on.
        QCOMPARE(triggerButton(control, row)->isChecked(), row == 0);
    }
    QCOMPARE(control.getActiveChannelMask(), initialMask);
}

void ChannelControlTest::channelClicks_data() {
    QTest::addColumn<uint>("initialMask");
    QTest::addColumn<QList<int>>("clickedRows");
    QTest::addColumn<QList<uint>>("reported");

    QTest::newRow("switch on channel 3") << 1u << QList<int>{2} << QList<uint>{5};
    QTest::newRow("switch off the only channel") << 1u << QList<int>{0} << QList<uint>{0};
    // Each click clears one bit: row 3 leaves 0b0111, row 1 leaves 0b0101, row 0 leaves 0b0100 and
    // row 2 leaves nothing.
    QTest::newRow("all off one by one")
        << 0b1111u << QList<int>{3, 1, 0, 2} << QList<uint>{0b0111, 0b0101, 0b0100, 0};
    QTest::newRow("on and off again") << 1u << QList<int>{3, 3} << QList<uint>{9, 1};
}

void ChannelControlTest::channelClicks() {
    QFETCH(uint, initialMask);
    QFETCH(QList<int>, clickedRows);

    ChannelControl control(4, initialMask);
    control.show();
    QSignalSpy changed(&control, &ChannelControl::changedActiveChannels);
    QSignalSpy trigger(&control, &ChannelControl::changedTriggerChannel);

    for (int row : clickedRows)
        clickButton(channelBox(control, row));

    QTEST(masks(changed), "reported");
    // last() needs at least one report. The comparison above has already ended the test if the
    // reports differ, and each data row expects some.
    QCOMPARE(control.getActiveChannelMask(), masks(changed).last());
    QVERIFY(trigger.isEmpty());
}

void ChannelControlTest::triggerPresses_data() {
    QTest::addColumn<QList<int>>("pressedRows");
    QTest::addColumn<int>("selected");

    QTest::newRow("second row") << QList<int>{1} << 1;
    QTest::newRow("the one already selected") << QList<int>{0} << 0;
    QTest::newRow("same row twice") << QList<int>{3, 3} << 3;
    QTest::newRow("on a channel that is off") << QList<int>{2, 1} << 1;
}

void ChannelControlTest::triggerPresses() {
    QFETCH(QList<int>, pressedRows);
    QFETCH(int, selected);

    ChannelControl control(4, 1);
    control.show();
    QSignalSpy trigger(&control, &ChannelControl::changedTriggerChannel);
    QSignalSpy changed(&control, &ChannelControl::changedActiveChannels);

    for (int row : pressedRows) {
        QRadioButton* button = triggerButton(control, row);
        // One point serves press and release, so the button is released where it was pressed.
        const QPoint hit = buttonHitPoint(button);
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, hit);
        // The press alone is reported, before any release.
        QCOMPARE(channels(trigger).last(), row);
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, hit);
    }

    // The full list has one report per press, so a release adds none and a press on the selected
    // row still counts.
    QCOMPARE(channels(trigger), pressedRows);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(triggerButton(control, row)->isChecked(), row == selected);
    QVERIFY(changed.isEmpty());
    QCOMPARE(control.getActiveChannelMask(), 1u);
}

void ChannelControlTest::changesFromCodeStaySilent() {
    ChannelControl control(4, 1);
    QSignalSpy changed(&control, &ChannelControl::changedActiveChannels);
    QSignalSpy trigger(&control, &ChannelControl::changedTriggerChannel);

    // setChecked emits toggled but neither pressed nor clicked, so nothing is reported. The mask
    // still follows the box: 1 | (1 << 2) is 5.
    channelBox(control, 2)->setChecked(true);
    triggerButton(control, 3)->setChecked(true);

    QVERIFY(changed.isEmpty());
    QVERIFY(trigger.isEmpty());
    QCOMPARE(control.getActiveChannelMask(), 5u);
}

QTEST_MAIN(ChannelControlTest)
#include "tst_channelcontrol.moc"
