/*
 * Drives a FrequencyControl as a user would, with slider moves, typed text and button presses, and
 * checks what it shows, stores and announces. A coarse slider steps through a 1-2-5 series from 1
 * Hz to 10 MHz, and a fine one covers the stretch around the current step. Parts digs the widgets
 * out of the layout, and two spies record the signals: valueChanged comes at once with each
 * change, valueChangedDelayed later with the value that lasted. Tests that move the slider during
 * set-up let the throttle run out or attach their spies afterwards, so that set-up does not count
 * as a result.
 */
#include "ButtonHit.h"
#include "FrequencyControl.h"
#include "TimerState.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <limits>

namespace {

// An upper limit, not a fixed delay: the polling checks go on as soon as their condition holds, so
// only a failing test takes this long.
constexpr int SignalTimeoutMs = 5000;

// Takes the first argument of each emission in the order they came, so one comparison with a list
// checks number, order and values together.
QList<float> floats(const QSignalSpy& spy) {
    QList<float> values;
    for (const QList<QVariant>& arguments : spy)
        values.append(arguments.at(0).toFloat());
    return values;
}

// The widgets of a control, found where the grid puts them.
struct Parts {
    // The slider row is counted from the bottom, because the optional real value line pushes it
    // down: four rows put the slider in row 2, three put it in row 1. A change to the grid of the
    // control has to be followed here, as a position without an item gives a null pointer that is
    // used at once. The widgets belong to the control, so a Parts must not outlive it.
    explicit Parts(FrequencyControl& control) {
        auto* grid = qobject_cast<QGridLayout*>(control.layout());
        caption = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget());
        field = qobject_cast<QLineEdit*>(grid->itemAtPosition(0, 1)->widget());
        unit = qobject_cast<QLabel*>(grid->itemAtPosition(0, 2)->widget());
        const int sliderRow = grid->rowCount() - 2;
        if (sliderRow == 2)
            realValue = qobject_cast<QLabel*>(grid->itemAtPosition(1, 0)->widget());
        slider = qobject_cast<QSlider*>(grid->itemAtPosition(sliderRow, 0)->widget());
        coarse = qobject_cast<QRadioButton*>(grid->itemAtPosition(sliderRow + 1, 0)->widget());
        fine = qobject_cast<QRadioButton*>(grid->itemAtPosition(sliderRow + 1, 1)->widget());
    }
    QLabel* caption;
    QLineEdit* field;
    QLabel* unit;
    // Stays null for a control built without the line; the constructor sets the other pointers in
    // both cases.
    QLabel* realValue = nullptr;
    QSlider* slider;
    QRadioButton* coarse;
    QRadioButton* fine;
};

// The field is emptied first, or the typed characters would join the text already there. With an
// empty text no character is typed and Return alone ends the entry.
void typeEntry(QLineEdit* field, const QString& text) {
    field->clear();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// A radio button answers only to clicks on its indicator and label, so the middle of a wide button
// can miss. Press and release use the same point, since a release elsewhere might not count as a
// click.
void pressButton(QRadioButton* button) {
    const QPoint hit = buttonHitPoint(button);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, hit);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, hit);
}

} // namespace

// Qt Test runs a slot once for each row of the slot that has the same name plus _data, and the
// others once.
class FrequencyControlTest : public QObject {
    Q_OBJECT
private slots:
    void rangeIndex_data();
    void rangeIndex();
    void rangeIndexToFloat_data();
    void rangeIndexToFloat();
    void infiniteFrequencyEndsTheSearch();
    void construction_data();
    void construction();
    void coarseSlider_data();
    void coarseSlider();
    void movesAreThrottled();
    void typedEntry_data();
    void typedEntry();
    void ignoredEntry_data();
    void ignoredEntry();
    void rangeButtons_data();
    void rangeButtons();
    void realValue_data();
    void realValue();
    void realValueWithoutItsLine();
    void setValueActsAsAnEntry_data();
    void setValueActsAsAnEntry();
};

void FrequencyControlTest::rangeIndex_data() {
    QTest::addColumn<float>("hz");
    QTest::addColumn<int>("index");

    // The index is three times the decade plus 0, 1 or 2 for the steps 1, 2 and 5: 100 Hz is 3 * 2
    // + 0 = 6, and 2000 Hz is 3 * 3 + 1 = 10.
    QTest::newRow("100 Hz") << 100.0f << 6;
    QTest::newRow("1234 Hz") << 1234.0f << 9;
    QTest::newRow("2000 Hz") << 2000.0f << 10;
    QTest::newRow("0.5 Hz") << 0.5f << 0;
    QTest::newRow("10 MHz") << 10000000.0f << 21;
    // Values exactly between two steps: 1.5, 3.5 and 7.5 go to the upper one, while 15, halfway
    // from 10 to 20, stays at the lower one.
    QTest::newRow("1.5 Hz is a 2") << 1.5f << 1;
    QTest::newRow("3.5 Hz is a 5") << 3.5f << 2;
    QTest::newRow("7.5 Hz is the next 1") << 7.5f << 3;
    QTest::newRow("15 Hz stays in the first decade") << 15.0f << 3;
    QTest::newRow("16 Hz") << 16.0f << 4;
    QTest::newRow("5 MHz") << 5000000.0f << 20;
}

void FrequencyControlTest::rangeIndex() {
    QFETCH(float, hz);
    QTEST(FrequencyControl::floatToRangeIndex(hz), "index");
}

void FrequencyControlTest::rangeIndexToFloat_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<float>("hz");

    // A negative index has no step and gives 0 Hz instead of a fraction of a hertz.
    QTest::newRow("negative") << -1 << 0.0f;
    QTest::newRow("1 Hz") << 0 << 1.0f;
    QTest::newRow("100 Hz") << 6 << 100.0f;
    QTest::newRow("1 kHz") << 9 << 1000.0f;
    QTest::newRow("2 kHz") << 10 << 2000.0f;
    QTest::newRow("5 kHz") << 11 << 5000.0f;
    QTest::newRow("1 MHz") << 18 << 1000000.0f;
    QTest::newRow("10 MHz") << 21 << 10000000.0f;
}

void FrequencyControlTest::rangeIndexToFloat() {
    QFETCH(int, index);
    QFETCH(float, hz);
    // Compared with == because QCOMPARE accepts floats that differ slightly, and the steps have to
    // be exact.
    QVERIFY(FrequencyControl::rangeIndexToFloat(index) == hz);
}

// No finite step reaches infinity, so the search needs an end of its own. Which index comes back
// is left open, as long as the call returns and the index fits the coarse slider.
void FrequencyControlTest::infiniteFrequencyEndsTheSearch() {
    const int index = FrequencyControl::floatToRangeIndex(std::numeric_limits<float>::infinity());
    QVERIFY(index >= 0 && index <= 21);
}

void FrequencyControlTest::construction_data() {
    QTest::addColumn<float>("hz");
    QTest::addColumn<bool>("showReal");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("realText");

    // The third column decides whether the control has a real value line; realText is compared
    // only where it does.
    QTest::newRow("generator") << 100.0f << false << "100.000" << 6 << "";
    QTest::newRow("PWM output") << 100.0f << true << "100.000" << 6 << "Real value: 100.000";
    QTest::newRow("sample rate") << 1000.0f << true << "1000.000" << 9 << "Real value: 1000.000";
}

void FrequencyControlTest::construction() {
    QFETCH(float, hz);
    QFETCH(bool, showReal);
    QFETCH(QString, realText);

    FrequencyControl control("Frequency:", hz, showReal);
    Parts parts(control);

    QCOMPARE(parts.caption->text(), QString("Frequency:"));
    QTEST(parts.field->text(), "text");
    QVERIFY(parts.field->alignment() & Qt::AlignRight);
    QCOMPARE(parts.unit->text(), QString("Hz"));
    QCOMPARE(parts.realValue != nullptr, showReal);
    if (showReal)
        QCOMPARE(parts.realValue->text(), realText);
    QCOMPARE(parts.slider->minimum(), 0);
    QCOMPARE(parts.slider->maximum(), 21);
    QTEST(parts.slider->value(), "position");
    QCOMPARE(parts.coarse->text(), QString("Coarse"));
    QCOMPARE(parts.fine->text(), QString("Fine"));
    QVERIFY(parts.coarse->isChecked());
    QVERIFY(!parts.fine->isChecked());
    QCOMPARE(control.getValue(), hz);
}

void FrequencyControlTest::coarseSlider_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<float>("hz");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");

    QTest::newRow("1 Hz") << 0 << 1.0f << "1.000"
                          << "Hz";
    // The unit changes only above 1000, not at it: 1000 Hz is shown as 1000.000 Hz, but the next
    // step, 2000 Hz, as 2.000 kHz. The same holds between kHz and MHz.
    QTest::newRow("1000 Hz stays in Hz") << 9 << 1000.0f << "1000.000"
                                         << "Hz";
    QTest::newRow("2 kHz") << 10 << 2000.0f << "2.000"
                           << "kHz";
    QTest::newRow("1 MHz stays in kHz") << 18 << 1000000.0f << "1000.000"
                                        << "kHz";
    QTest::newRow("2 MHz") << 19 << 2000000.0f << "2.000"
                           << "MHz";
    QTest::newRow("10 MHz") << 21 << 10000000.0f << "10.000"
                            << "MHz";
}

void FrequencyControlTest::coarseSlider() {
    QFETCH(int, position);
    QFETCH(float, hz);

    FrequencyControl control("Frequency:", 100.0f, false);
    Parts parts(control);
    QSignalSpy changed(&control, &FrequencyControl::valueChanged);
    QSignalSpy delayed(&control, &FrequencyControl::valueChangedDelayed);

    // The control starts at position 6, and a slider set to the position it already has emits
    // nothing, so a row for 6 would fail here.
    parts.slider->setValue(position);

    // Checked without running the event loop, so valueChanged has to be emitted within the move
    // itself; the delayed signal is polled for further down.
    QCOMPARE(floats(changed), QList<float>{hz});
    QTEST(parts.field->text(), "text");
    QTEST(parts.unit->text(), "unit");
    QCOMPARE(control.getValue(), hz);
    QTRY_COMPARE_WITH_TIMEOUT(floats(delayed), QList<float>{hz}, SignalTimeoutMs);
}

void FrequencyControlTest::movesAreThrottled() {
    FrequencyControl control("Frequency:", 100.0f, false);
    Parts parts(control);
    QSignalSpy changed(&control, &FrequencyControl::valueChanged);
    QSignalSpy delayed(&control, &FrequencyControl::valueChangedDelayed);

    // From position 6 the three steps lead to 7, 8 and 9, which are 200, 500 and 1000 Hz. Each is
    // announced at once, but only the last may reach the delayed signal.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(parts.slider, Qt::Key_Right);

    QCOMPARE(floats(changed), (QList<float>{200.0f, 500.0f, 1000.0f}));
    QVERIFY(delayed.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(delayed.count(), 1, SignalTimeoutMs);
    QCOMPARE(delayed.at(0).at(0).toFloat(), 1000.0f);
    // The count is taken once more after this check, so that a repeated delayed signal for the
    // same moves does not go unnoticed.
    QVERIFY(throttlesAtRest(&control));
    QCOMPARE(delayed.count(), 1);
}

void FrequencyControlTest::typedEntry_data() {
    QTest::addColumn<int>("startPosition");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<float>("hz");
    QTest::addColumn<int>("sliderMinimum");
    QTest::addColumn<int>("sliderMaximum");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("held");

    // Position 11 is 5 kHz, so the field is in kHz and a plain 2 means 2000 Hz. The fine slider
    // then reaches from the step below the nearest one to the step above it: 2000 Hz is step 10,
    // which gives 1000 to 5000.
    QTest::newRow("2 typed in kHz") << 11 << "2" << 2000.0f << 1000 << 5000 << "kHz"
                                    << "2" << false;
    // A plain number that is accepted leaves text and unit as they were: 500 Hz remains 0.5 kHz.
    QTest::newRow("0.5 typed in kHz") << 10 << "0.5" << 500.0f << 200 << 1000 << "kHz"
                                      << "0.5" << false;
    QTest::newRow("fraction of a hertz") << 6 << "1234.5" << 1234.5f << 500 << 2000 << "Hz"
                                         << "1234.5" << false;
    // 5 MHz is the limit for entries, not for the slider, whose fine range here goes on to the
    // next step at 10 MHz.
    QTest::newRow("highest accepted") << 6 << "5000000" << 5000000.0f << 2000000 << 10000000 << "Hz"
                                      << "5000000" << false;
    // The fine slider stops at 1 Hz: below it lies 0 Hz, a rate nothing can run at.
    QTest::newRow("lowest accepted") << 6 << "0.95" << 0.95f << 1 << 2 << "Hz"
                                     << "0.95" << false;
    // A typed prefix sets the scale, whatever the field showed; the field then shows the
    // frequency in its own unit.
    QTest::newRow("kilo") << 6 << "1k" << 1000.0f << 500 << 2000 << "Hz"
                          << "1000.000" << false;
    QTest::newRow("mega typed in kHz") << 11 << "2.5M" << 2500000.0f << 1000000 << 5000000 << "MHz"
                                       << "2.500" << false;
    QTest::newRow("kilo with unit") << 6 << "20 kHz" << 20000.0f << 10000 << 50000 << "kHz"
                                    << "20.000" << false;
    // What lies outside the range is held to its nearest end: that is what the board gets and
    // what the field shows, and the field says that it happened.
    QTest::newRow("above 5 MHz") << 6 << "6000000" << 5000000.0f << 2000000 << 10000000 << "MHz"
                                 << "5.000" << true;
    QTest::newRow("below 1 Hz") << 6 << "0.5" << 1.0f << 1 << 2 << "Hz"
                                << "1.000" << true;
    // The prefix is case sensitive: 500m is half a hertz and is held to 1 Hz, while M stands for
    // mega.
    QTest::newRow("milli typed in kHz") << 11 << "500m" << 1.0f << 1 << 2 << "Hz"
                                        << "1.000" << true;
    QTest::newRow("negative") << 6 << "-50" << 1.0f << 1 << 2 << "Hz"
                              << "1.000" << true;
    // 1e300 fits a double but not a float, so it has to be limited before it is narrowed. It
    // counts as a number that is too high, unlike 1e999, which ignoredEntry() expects to be
    // refused.
    QTest::newRow("beyond single precision")
        << 6 << "1e300" << 5000000.0f << 2000000 << 10000000 << "MHz"
        << "5.000" << true;
}

void FrequencyControlTest::typedEntry() {
    QFETCH(int, startPosition);
    QFETCH(QString, typed);
    QFETCH(float, hz);

    FrequencyControl control("Frequency:", 100.0f, false);
    Parts parts(control);
    parts.slider->setValue(startPosition);
    // Setting the start position may have started the throttle. It has to run out before the spies
    // are attached, or its delayed signal would be taken for that of the entry. The lookup needs a
    // QTimer among the children of the control.
    QTRY_COMPARE_WITH_TIMEOUT(control.findChild<QTimer*>()->isActive(), false, SignalTimeoutMs);
    QSignalSpy changed(&control, &FrequencyControl::valueChanged);
    QSignalSpy delayed(&control, &FrequencyControl::valueChangedDelayed);

    typeEntry(parts.field, typed);

    QCOMPARE(floats(changed), QList<float>{hz});
    QCOMPARE(control.getValue(), hz);
    QVERIFY(parts.fine->isChecked());
    QTEST(parts.slider->minimum(), "sliderMinimum");
    QTEST(parts.slider->maximum(), "sliderMaximum");
    // The slider holds whole hertz, so 1234.5 Hz puts it at 1234. For 0.95 Hz the cut gives 0,
    // which the slider minimum raises to 1, while getValue() still returns 0.95.
    QCOMPARE(parts.slider->value(), std::max(int(hz), parts.slider->minimum()));
    QTEST(parts.field->text(), "shown");
    QTEST(parts.unit->text(), "unit");
    QTEST(parts.field->toolTip().startsWith("Outside 1 Hz"), "held");
    QTRY_COMPARE_WITH_TIMEOUT(floats(delayed), QList<float>{hz}, SignalTimeoutMs);
    // Compared again after the delayed signal, which must not set off another valueChanged.
    QCOMPARE(floats(changed), QList<float>{hz});
}

void FrequencyControlTest::ignoredEntry_data() {
    QTest::addColumn<int>("startPosition");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    // Position 11 already is 5 kHz. The number is valid but changes nothing, so the text stays as
    // typed and is not rewritten as 5.000.
    QTest::newRow("same frequency in kHz") << 11 << "5"
                                           << "5";
    // Text that is no number gives way to the frequency in force.
    QTest::newRow("not a number") << 6 << "fast"
                                  << "100.000";
    QTest::newRow("empty") << 6 << ""
                           << "100.000";
    QTest::newRow("nan") << 6 << "nan"
                         << "100.000";
    // Infinity is refused like text and not held to 5 MHz, so a slip does not send the highest
    // rate.
    QTest::newRow("infinite") << 6 << "inf"
                              << "100.000";
    // Too large even for a double, so it yields no number, and the field goes back to the 5 kHz in
    // force.
    QTest::newRow("overflowing") << 11 << "1e999"
                                 << "5.000";
    // Only a point separates decimals; the entry must not be taken for 1 or 15 Hz.
    QTest::newRow("decimal comma") << 6 << "1,5"
                                   << "100.000";
}

void FrequencyControlTest::ignoredEntry() {
    QFETCH(int, startPosition);
    QFETCH(QString, typed);

    FrequencyControl control("Frequency:", 100.0f, false);
    Parts parts(control);
    parts.slider->setValue(startPosition);
    const float startHz = control.getValue();
    const QString unit = parts.unit->text();
    QTRY_COMPARE_WITH_TIMEOUT(control.findChild<QTimer*>()->isActive(), false, SignalTimeoutMs);
    QSignalSpy changed(&control, &FrequencyControl::valueChanged);
    QSignalSpy delayed(&control, &FrequencyControl::valueChangedDelayed);

    typeEntry(parts.field, typed);

    // Asked before the spies are read: with a throttle still running, an empty delayed list would
    // only mean that nothing had come yet.
    QVERIFY(throttlesAtRest(&control));
    QVERIFY(changed.isEmpty());
    QVERIFY(delayed.isEmpty());
    QCOMPARE(control.getValue(), startHz);
    // An ignored entry also leaves the mode alone, whereas an accepted one switches to Fine.
    QVERIFY(parts.coarse->isChecked());
    QCOMPARE(parts.slider->maximum(), 21);
    QCOMPARE(parts.slider->value(), startPosition);
    QTEST(parts.field->text(), "shown");
    QCOMPARE(parts.unit->text(), unit);
}

void FrequencyControlTest::rangeButtons_data() {
    QTest::addColumn<int>("coarsePosition");
    QTest::addColumn<int>("finePosition");
    QTest::addColumn<float>("fineHz");
    QTest::addColumn<int>("fineMinimum");
    QTest::addColumn<int>("fineMaximum");
    QTest::addColumn<float>("coarseHz");
    QTest::addColumn<int>("coarseIndex");

    // Fine keeps the frequency; Coarse snaps the fine choice to the series.
    QTest::newRow("100 Hz untouched") << 6 << 100 << 100.0f << 50 << 200 << 100.0f << 6;
    // 150 Hz lies halfway between 100 and 200 Hz and snaps to the lower step, index 6.
    QTest::newRow("fine 150 Hz") << 6 << 150 << 150.0f << 50 << 200 << 100.0f << 6;
    QTest::newRow("fine to the top") << 6 << 200 << 200.0f << 50 << 200 << 200.0f << 7;
    // Step 21 is the last coarse one, yet its fine range still extends to the next step of the
    // series, 20 MHz. Going back, 9 MHz is nearer to 10 than to 5 MHz and returns to 21.
    QTest::newRow("fine 9 MHz") << 21 << 9000000 << 9000000.0f << 5000000 << 20000000 << 10000000.0f
                                << 21;
}

void FrequencyControlTest::rangeButtons() {
    QFETCH(int, coarsePosition);
    QFETCH(int, finePosition);
    QFETCH(float, fineHz);
    QFETCH(float, coarseHz);

    FrequencyControl control("Frequency:", 100.0f, false);
    Parts parts(control);
    // Showing the control lays it out, which gives the buttons the size and place that the presses
    // rely on.
    control.show();
    parts.slider->setValue(coarsePosition);
    const float startHz = control.getValue();
    QSignalSpy changed(&control, &FrequencyControl::valueChanged);
    QSignalSpy delayed(&control, &FrequencyControl::valueChangedDelayed);

    pressButton(parts.fine);
    QVERIFY(parts.fine->isChecked());
    QTEST(parts.slider->minimum(), "fineMinimum");
    QTEST(parts.slider->maximum(), "fineMaximum");
    QCOMPARE(parts.slider->value(), int(startHz));
    // Only the frequency the user chose is announced, never a position passed on the way.
    QCOMPARE(floats(changed), QList<float>{startHz});

    parts.slider->setValue(finePosition);
    QCOMPARE(control.getValue(), fineHz);
    // Drops what the fine move announced, so that the list holds only what the Coarse button
    // causes.
    changed.clear();

    pressButton(parts.coarse);
    QVERIFY(parts.coarse->isChecked());
    QCOMPARE(parts.slider->minimum(), 0);
    QCOMPARE(parts.slider->maximum(), 21);
    QTEST(parts.slider->value(), "coarseIndex");
    QCOMPARE(control.getValue(), coarseHz);
    QCOMPARE(floats(changed), QList<float>{coarseHz});
    // This spy has recorded since before the Fine button was pressed and is not cleared, so only
    // its last value is compared.
    QTRY_VERIFY_WITH_TIMEOUT(!delayed.isEmpty(), SignalTimeoutMs);
    QCOMPARE(delayed.last().at(0).toFloat(), coarseHz);
}

void FrequencyControlTest::realValue_data() {
    QTest::addColumn<float>("hz");
    QTest::addColumn<QString>("text");

    // The value is scaled to a prefix and printed with six decimals: 1234.5 Hz becomes 1.234500 k.
    // Without a prefix the space after the number remains, so 999.5 Hz ends in a blank.
    QTest::newRow("kilo") << 1234.5f << "Real value: 1.234500 k";
    QTest::newRow("no prefix") << 999.5f << "Real value: 999.500000 ";
    QTest::newRow("mega") << 2500000.0f << "Real value: 2.500000 M";
    QTest::newRow("milli") << 0.5f << "Real value: 500.000000 m";
}

void FrequencyControlTest::realValue() {
    QFETCH(float, hz);

    FrequencyControl control("Sample rate:", 1000.0f, true);
    Parts parts(control);
    QSignalSpy changed(&control, &FrequencyControl::valueChanged);

    // Reports a rate instead of asking for one: getValue() takes it over, but valueChanged stays
    // silent.
    control.setRealValue(hz);

    QTEST(parts.realValue->text(), "text");
    QCOMPARE(control.getValue(), hz);
    QVERIFY(changed.isEmpty());

    // The slider has stayed at position 9, so one step right gives 2000 Hz in every row. Had it
    // followed the real value, 2.5 MHz would have put it at 2 MHz and the step would lead to 5
    // MHz.
    QTest::keyClick(parts.slider, Qt::Key_Right);
    QCOMPARE(control.getValue(), 2000.0f);
}

void FrequencyControlTest::realValueWithoutItsLine() {
    FrequencyControl control("Frequency:", 100.0f, false);
    control.setRealValue(1234.5f);
    // Without the line the real value is dropped altogether, and the chosen frequency remains in
    // force.
    QCOMPARE(control.getValue(), 100.0f);
    // Without this check the loop would pass even if it found no label at all.
    QVERIFY(!control.findChildren<QLabel*>().isEmpty());
    for (QLabel* label : control.findChildren<QLabel*>())
        QVERIFY(!label->text().startsWith("Real value"));
}

void FrequencyControlTest::setValueActsAsAnEntry_data() {
    QTest::addColumn<float>("hz");
    QTest::addColumn<float>("held");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");
    QTest::newRow("2.5 kHz") << 2500.0f << 2500.0f << "2.500"
                             << "kHz";
    // Not a step of the series, and kept as it is: setValue() does not snap to the nearest step.
    QTest::newRow("38 kHz") << 38000.0f << 38000.0f << "38.000"
                            << "kHz";
    QTest::newRow("the highest rate") << 5e6f << 5e6f << "5.000"
                                      << "MHz";
    // The limits of a typed entry apply here too: 6 MHz is held to 5 MHz, and 0.2 Hz is raised to
    // 1 Hz.
    QTest::newRow("beyond the highest") << 6e6f << 5e6f << "5.000"
                                        << "MHz";
    QTest::newRow("below the lowest") << 0.2f << 1.0f << "1.000"
                                      << "Hz";
    QTest::newRow("the same frequency") << 1000.0f << 1000.0f << "1000.000"
                                        << "Hz";
}

// A window setting its own control: the user sees the frequency in the field, and the throttled
// signal carries it to the device once.
void FrequencyControlTest::setValueActsAsAnEntry() {
    QFETCH(float, hz);
    QFETCH(float, held);
    QFETCH(QString, text);
    QFETCH(QString, unit);
    FrequencyControl control("Sample rate:", 1000.0f, true);
    Parts parts(control);
    QSignalSpy changes(&control, &FrequencyControl::valueChanged);
    QSignalSpy delayed(&control, &FrequencyControl::valueChangedDelayed);
    control.setValue(hz);
    QCOMPARE(control.getValue(), held);
    QCOMPARE(parts.field->text(), text);
    QCOMPARE(parts.unit->text(), unit);
    // This row asks for the frequency the control was built with. Nothing changes, so no signal
    // may come, and waiting for one below would time out.
    if (held == 1000.0f) {
        QVERIFY(changes.isEmpty());
        QVERIFY(throttlesAtRest(&control));
        QVERIFY(delayed.isEmpty());
        return;
    }
    QCOMPARE(floats(changes), QList<float>{held});
    QVERIFY(parts.fine->isChecked());
    // wait() counts only emissions that come after it is called, so a delayed signal sent from
    // within setValue() would fail here.
    QVERIFY(delayed.wait(SignalTimeoutMs));
    QCOMPARE(floats(delayed), QList<float>{held});
}

// Widgets need a QApplication, which this macro creates when the test is built with Qt Widgets.
QTEST_MAIN(FrequencyControlTest)
#include "tst_frequencycontrol.moc"
