/*
 * Drives SliderControl through its own widgets and checks what it shows, stores and reports. Parts
 * takes the labels, field and slider out of the grid layout, typeEntry or key clicks play the
 * user, and signal spies record valueChanged, which comes at once, and valueChangedDelayed, which
 * comes later from a throttle timer. The spies are attached after construction, so they hold just
 * what the tested action causes. Tests that wait for the delayed signal need a running event loop,
 * which QTRY_COMPARE_WITH_TIMEOUT keeps turning.
 */
#include "SliderControl.h"
#include "TimerState.h"
#include "ValueControlThrottle.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QtTest>

namespace {

// An upper limit for waiting, not a fixed pause: the QTRY macros go on as soon as their condition
// holds, so a generous value costs time just when a test fails.
constexpr int SignalTimeoutMs = 5000;

// Turns the recorded emissions into a list in order of arrival, so that one comparison checks
// number, order and values of the signals together.
QList<float> floats(const QSignalSpy& spy) {
    QList<float> values;
    for (const QList<QVariant>& arguments : spy)
        values.append(arguments.at(0).toFloat());
    return values;
}

// The widgets of a control, found where the grid puts them.
struct Parts {
    // Depends on the layout: captions and field in row 0, slider starting at row 1, column 0. An
    // empty cell makes itemAtPosition() return null and the constructor crash, and a widget of
    // another type leaves a null pointer. The control keeps ownership, so it must outlive the
    // Parts.
    explicit Parts(SliderControl& control) {
        auto* grid = qobject_cast<QGridLayout*>(control.layout());
        left = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget());
        field = qobject_cast<QLineEdit*>(grid->itemAtPosition(0, 1)->widget());
        right = qobject_cast<QLabel*>(grid->itemAtPosition(0, 2)->widget());
        slider = qobject_cast<QSlider*>(grid->itemAtPosition(1, 0)->widget());
    }
    QLabel* left;
    QLineEdit* field;
    QLabel* right;
    QSlider* slider;
};

// Replaces the whole text and commits it with Return. With an empty text no characters are sent,
// so what gets committed is the cleared field.
void typeEntry(QLineEdit* field, const QString& text) {
    field->clear();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// The slots come in pairs: a function ending in _data fills the table, and Qt Test runs the
// function of the same name once for each row.
class SliderControlTest : public QObject {
    Q_OBJECT
private slots:
    void construction_data();
    void construction();
    void typedEntry_data();
    void typedEntry();
    void correctedEntryIsMarked_data();
    void correctedEntryIsMarked();
    void sliderMovesAreThrottled();
    void runningTimerIsNotRestarted();
    void setValue_data();
    void setValue();
    void setRangeRescalesSilently();
    void setUnitLabel();
};

void SliderControlTest::construction_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("minimum");
    QTest::addColumn<float>("maximum");
    QTest::addColumn<float>("step");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sliderMinimum");
    QTest::addColumn<int>("sliderMaximum");
    QTest::addColumn<int>("position");

    // Slider positions are values divided by the step, so 3.3 at 0.001 gives 3300 and a start of
    // 1.5 in the next row gives 1500. The step also sets the decimals of the text: three for
    // 0.001, one for 0.1 and none for 1.
    QTest::newRow("volts, step 0.001")
        << "Voltage: %1 V" << 0.0f << 0.0f << 3.3f << 0.001f << "Voltage: "
        << " V"
        << "0.000" << 0 << 3300 << 0;
    QTest::newRow("trigger level")
        << "Trigger: %1 V" << 1.5f << 0.0f << 3.3f << 0.001f << "Trigger: "
        << " V"
        << "1.500" << 0 << 3300 << 1500;
    QTest::newRow("percent, step 0.1")
        << "Trigger position: %1 %" << 15.0f << 0.0f << 100.0f << 0.1f << "Trigger position: "
        << " %"
        << "15.0" << 0 << 1000 << 150;
    // The slider's minimum is scaled like its maximum and does not start from 0: 10 at step 1
    // stays 10.
    QTest::newRow("count, minimum above 0")
        << "Buffer size: %1 #" << 1024.0f << 10.0f << 16384.0f << 1.0f << "Buffer size: "
        << " #"
        << "1024" << 10 << 16384 << 1024;
    QTest::newRow("nothing right of the number")
        << "Steps: %1" << 100.0f << 2.0f << 1000.0f << 1.0f << "Steps: "
        << ""
        << "100" << 2 << 1000 << 100;
    // Without %1 the whole caption goes to the left label and the right one stays empty.
    QTest::newRow("no placeholder") << "Delay" << 20.0f << 1.0f << 1000.0f << 1.0f << "Delay"
                                    << ""
                                    << "20" << 1 << 1000 << 20;
}

void SliderControlTest::construction() {
    QFETCH(QString, caption);
    QFETCH(float, value);
    QFETCH(float, minimum);
    QFETCH(float, maximum);
    QFETCH(float, step);

    SliderControl control(caption, value, minimum, maximum, step);
    Parts parts(control);

    // QTEST compares with the column of that name in the current row, which is why the expected
    // values are not fetched above.
    QTEST(parts.left->text(), "left");
    QTEST(parts.right->text(), "right");
    QTEST(parts.field->text(), "text");
    QVERIFY(parts.field->alignment() & Qt::AlignRight);
    QTEST(parts.slider->minimum(), "sliderMinimum");
    QTEST(parts.slider->maximum(), "sliderMaximum");
    QTEST(parts.slider->value(), "position");
    // One slider unit is one step of the value, so arrow and page keys alike move by a single
    // step.
    QCOMPARE(parts.slider->singleStep(), 1);
    QCOMPARE(parts.slider->pageStep(), 1);
    QCOMPARE(control.getValue(), value);
}

void SliderControlTest::typedEntry_data() {
    QTest::addColumn<float>("start");
    QTest::addColumn<QString>("typed");
    // All valueChanged values in order. An entry that moves the slider is reported twice: first as
    // typed, then as position times step. One that leaves the slider where it is gives a single
    // report.
    QTest::addColumn<QList<float>>("reported");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("position");

    // "Voltage: %1 V": 0 … 3.3 in steps of 0.001.
    QTest::newRow("snaps to the step")
        << 0.0f << "1.2344" << QList<float>{1.2344f, 1234 * 0.001f} << "1.234" << 1234;
    // 1.2341 still rounds to position 1234, where the slider already stands. Nothing moves, so the
    // finer value and its text survive.
    QTest::newRow("same position keeps the typed value")
        << 1.234f << "1.2341" << QList<float>{1.2341f} << "1.2341" << 1234;
    QTest::newRow("same value is still reported") << 0.0f << "0" << QList<float>{0.0f} << "0" << 0;
    // 3.30005 exceeds the end by 0.05 of a step and is first reported unclamped; the slider's own
    // maximum then brings it to 3.300. Compare -0.0002 below, which is 0.2 of a step outside and
    // is clamped before the first report.
    QTest::newRow("within a tenth of a step above")
        << 0.0f << "3.30005" << QList<float>{3.30005f, 3300 * 0.001f} << "3.300" << 3300;
    // What lies outside the range is held to its nearest end, and that is what is reported.
    QTest::newRow("above the range")
        << 0.0f << "3.5" << QList<float>{3.3f, 3300 * 0.001f} << "3.300" << 3300;
    QTest::newRow("below the range")
        << 1.0f << "-0.0002" << QList<float>{0.0f, 0.0f} << "0.000" << 0;
    // 1e300 is finite as a double but too large for a float, so it has to be clamped before it is
    // narrowed. 1e999 further down does not fit a double either and counts as no number.
    QTest::newRow("beyond single precision")
        << 0.0f << "1e300" << QList<float>{3.3f, 3300 * 0.001f} << "3.300" << 3300;
    // Text that is no number gives way to the value in force.
    QTest::newRow("not a number") << 1.0f << "volts" << QList<float>{} << "1.000" << 1000;
    QTest::newRow("empty") << 1.0f << "" << QList<float>{} << "1.000" << 1000;
    // The usual text conversions accept nan and inf as numbers, so they need refusing explicitly;
    // a NaN would also slip through range comparisons, all of which are false for it.
    QTest::newRow("nan") << 1.0f << "nan" << QList<float>{} << "1.000" << 1000;
    QTest::newRow("infinite") << 1.0f << "inf" << QList<float>{} << "1.000" << 1000;
    QTest::newRow("minus infinite") << 1.0f << "-inf" << QList<float>{} << "1.000" << 1000;
    QTest::newRow("overflowing") << 1.0f << "1e999" << QList<float>{} << "1.000" << 1000;
    // SI prefixes as users type them, with or without the unit.
    QTest::newRow("milli") << 0.0f << "500m" << QList<float>{0.5f, 500 * 0.001f} << "0.500" << 500;
    QTest::newRow("milli with unit")
        << 0.0f << "2500 mV" << QList<float>{2.5f, 2500 * 0.001f} << "2.500" << 2500;
    // 20e-6 is 0.02 of a step, so the exact value is reported first and the slider then falls to
    // 0.
    QTest::newRow("micro") << 1.0f << "20u" << QList<float>{20e-6f, 0.0f} << "0.000" << 0;
    QTest::newRow("micro sign") << 1.0f << QString::fromUtf8("20\u00b5")
                                << QList<float>{20e-6f, 0.0f} << "0.000" << 0;
    // The slider stays at 500, yet the text becomes 0.500: an entry with a prefix is rewritten in
    // plain form even when nothing moves, unlike the 1.2341 above.
    QTest::newRow("prefix on the grid already")
        << 0.5f << "500m" << QList<float>{0.5f} << "0.500" << 500;
    QTest::newRow("unit alone") << 1.0f << "2 V" << QList<float>{2.0f, 2000 * 0.001f} << "2.000"
                                << 2000;
}

void SliderControlTest::typedEntry() {
    QFETCH(float, start);
    QFETCH(QString, typed);
    QFETCH(QList<float>, reported);

    // The start value comes from the row, because whether the slider moves, and so whether a
    // second report follows, depends on where it stood before.
    SliderControl control("Voltage: %1 V", start, 0.0f, 3.3f, 0.001f);
    Parts parts(control);
    QSignalSpy changed(&control, &SliderControl::valueChanged);
    QSignalSpy delayed(&control, &SliderControl::valueChangedDelayed);

    typeEntry(parts.field, typed);

    QCOMPARE(floats(changed), reported);
    QTEST(parts.field->text(), "shown");
    QTEST(parts.slider->value(), "position");
    // Directly after the entry the delayed signal must still be outstanding, whether the entry was
    // accepted or refused.
    QVERIFY(delayed.isEmpty());
    // A refused entry must not start the throttle either. Checking the spy again once the
    // throttles are at rest catches a delayed signal that was merely late.
    if (reported.isEmpty()) {
        QVERIFY(throttlesAtRest(&control));
        QVERIFY(delayed.isEmpty());
        QCOMPARE(control.getValue(), start);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(delayed.count(), 1, SignalTimeoutMs);
    // Both immediate reports share one delayed signal, and it carries the later of them, the value
    // that getValue() returns too.
    QCOMPARE(delayed.at(0).at(0).toFloat(), reported.last());
    QCOMPARE(control.getValue(), reported.last());
    QVERIFY(throttlesAtRest(&control));
    // Counted again after the throttles have come to rest, so that a second delayed signal would
    // be noticed.
    QCOMPARE(delayed.count(), 1);
}

void SliderControlTest::correctedEntryIsMarked_data() {
    // The tool tip gives the range and the resulting value with the decimals of the step, or the
    // value kept if the text was refused.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("why");
    QTest::newRow("above the range")
        << "4" << QString::fromUtf8("Outside 0.000 … 3.300: set to 3.300");
    QTest::newRow("below the range")
        << "-1" << QString::fromUtf8("Outside 0.000 … 3.300: set to 0.000");
    QTest::newRow("not a number") << "nan"
                                  << "Not a number: kept 1.500";
}

// The user sees that the field no longer shows what was typed, and why, until an entry is
// taken as typed.
void SliderControlTest::correctedEntryIsMarked() {
    QFETCH(QString, typed);
    SliderControl control("Trigger: %1 V", 1.5f, 0.0f, 3.3f, 0.001f);
    Parts parts(control);
    // Taken before the faulty entry, as the reference for both the change of colour and its
    // return.
    const QPalette normal = parts.field->palette();
    typeEntry(parts.field, typed);
    QTEST(parts.field->toolTip(), "why");
    QVERIFY(parts.field->palette().color(QPalette::Base) != normal.color(QPalette::Base));
    // The mark is brief.
    QTRY_COMPARE_WITH_TIMEOUT(parts.field->palette().color(QPalette::Base),
                              normal.color(QPalette::Base), SignalTimeoutMs);
    // The colour fades by itself, but the explanation stays until the next good entry.
    QVERIFY(!parts.field->toolTip().isEmpty());

    typeEntry(parts.field, "1.2");
    QVERIFY(parts.field->toolTip().isEmpty());
    QCOMPARE(parts.field->text(), QString("1.200"));
}

void SliderControlTest::sliderMovesAreThrottled() {
    SliderControl control("Trigger: %1 V", 1.5f, 0.0f, 3.3f, 0.001f);
    Parts parts(control);
    QSignalSpy changed(&control, &SliderControl::valueChanged);
    QSignalSpy delayed(&control, &SliderControl::valueChangedDelayed);

    QElapsedTimer clock;
    // Started ahead of the first key press, so the measured time includes the whole delay that
    // this press sets off.
    clock.start();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(parts.slider, Qt::Key_Right);

    // Three presses from position 1500 give three immediate reports. The extra parentheses keep
    // the macro from splitting its arguments at the commas inside the braces.
    QCOMPARE(floats(changed), (QList<float>{1501 * 0.001f, 1502 * 0.001f, 1503 * 0.001f}));
    QCOMPARE(parts.field->text(), QString("1.503"));
    QVERIFY(delayed.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(delayed.count(), 1, SignalTimeoutMs);
    // A coarse timer may fire a little early, never a whole tenth of a second.
    QVERIFY(clock.elapsed() >= 150);
    // The delayed signal carries the last position, 1503, and not the 1501 that started the timer.
    QCOMPARE(delayed.at(0).at(0).toFloat(), 1503 * 0.001f);
    QVERIFY(throttlesAtRest(&control));
    QCOMPARE(delayed.count(), 1);
}

// A timer restarted by each move would hold the delayed signal back for as long as the user keeps
// dragging. The second move therefore comes halfway through the delay and must leave the timer
// running on.
void SliderControlTest::runningTimerIsNotRestarted() {
    SliderControl control("Averaging: %1 samples", 0.0f, 0.0f, 16.0f, 1.0f);
    Parts parts(control);
    QSignalSpy delayed(&control, &SliderControl::valueChangedDelayed);
    QTimer* delayTimer = throttleTimer(&control);
    QVERIFY(delayTimer);

    QTest::keyClick(parts.slider, Qt::Key_Right);
    QVERIFY(runDownUndisturbed(*delayTimer, ValueControlThrottleMs / 2));
    const int leftBeforeSecondMove = delayTimer->remainingTime();
    QTest::keyClick(parts.slider, Qt::Key_Right);
    // Restarted, the timer would have the whole delay left again.
    QVERIFY(delayTimer->isActive());
    // remainingTime() is -1 for a stopped timer, which would pass this comparison; hence the check
    // for an active timer just before.
    QVERIFY2(delayTimer->remainingTime() <= leftBeforeSecondMove,
             qPrintable(QString("%1 ms left after the second move, %2 ms before it")
                            .arg(delayTimer->remainingTime())
                            .arg(leftBeforeSecondMove)));
    QVERIFY(delayed.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(delayed.count(), 1, SignalTimeoutMs);
    // Two steps of 1 from 0: the second move is included although it did not restart the timer.
    QCOMPARE(delayed.at(0).at(0).toFloat(), 2.0f);
}

void SliderControlTest::setValue_data() {
    QTest::addColumn<float>("target");
    QTest::addColumn<QList<float>>("reported");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("position");
    // Tells whether a delayed signal is expected, which is so just when the slider position
    // changes.
    QTest::addColumn<bool>("throttled");

    // "Voltage: %1 V" standing at 1.0.
    QTest::newRow("new position") << 1.2344f << QList<float>{1234 * 0.001f} << "1.234" << 1234
                                  << true;
    QTest::newRow("same position") << 1.0003f << QList<float>{} << "1.000" << 1000 << false;
}

// A value set by the program is kept exactly. For 1.2344 the slider reports 1.234 at once, while
// getValue() and the delayed signal give 1.2344. For 1.0003 the position remains 1000, so no
// signal is sent, yet getValue() still returns 1.0003.
void SliderControlTest::setValue() {
    QFETCH(float, target);
    QFETCH(QList<float>, reported);
    QFETCH(bool, throttled);

    SliderControl control("Voltage: %1 V", 1.0f, 0.0f, 3.3f, 0.001f);
    Parts parts(control);
    QSignalSpy changed(&control, &SliderControl::valueChanged);
    QSignalSpy delayed(&control, &SliderControl::valueChangedDelayed);

    control.setValue(target);

    QCOMPARE(floats(changed), reported);
    QCOMPARE(control.getValue(), target);
    QTEST(parts.field->text(), "shown");
    QTEST(parts.slider->value(), "position");
    if (throttled) {
        QTRY_COMPARE_WITH_TIMEOUT(delayed.count(), 1, SignalTimeoutMs);
        QCOMPARE(delayed.at(0).at(0).toFloat(), target);
    } else {
        QVERIFY(throttlesAtRest(&control));
        QVERIFY(delayed.isEmpty());
    }
}

void SliderControlTest::setRangeRescalesSilently() {
    SliderControl control("Buffer size: %1 #", 1024.0f, 10.0f, 16384.0f, 1.0f);
    Parts parts(control);
    QSignalSpy changed(&control, &SliderControl::valueChanged);
    QSignalSpy delayed(&control, &SliderControl::valueChangedDelayed);

    // Changes range, step and value in one call. The slider goes from 10 … 16384 at 1024 to 0 …
    // 3300 at 1500, and none of these changes may reach the signals.
    control.setRange(1.5f, 0.0f, 3.3f, 0.001f);

    QCOMPARE(parts.slider->minimum(), 0);
    QCOMPARE(parts.slider->maximum(), 3300);
    QCOMPARE(parts.slider->value(), 1500);
    QCOMPARE(parts.field->text(), QString("1.500"));
    QCOMPARE(control.getValue(), 1.5f);
    QVERIFY(throttlesAtRest(&control));
    QVERIFY(changed.isEmpty());
    QVERIFY(delayed.isEmpty());

    // The silence must end with the call: the next key press is reported again, and with the new
    // step.
    QTest::keyClick(parts.slider, Qt::Key_Right);
    QCOMPARE(floats(changed), QList<float>{1501 * 0.001f});
    QCOMPARE(parts.field->text(), QString("1.501"));
}

void SliderControlTest::setUnitLabel() {
    SliderControl control("Voltage: %1 V", 0.0f, 0.0f, 3.3f, 0.001f);
    control.setUnitLabel(" mV");
    // The unit is used as given, leading space included, and the left label keeps the text of the
    // caption.
    QCOMPARE(Parts(control).right->text(), QString(" mV"));
    QCOMPARE(Parts(control).left->text(), QString("Voltage: "));
}

// Widgets need a QApplication, which this macro creates. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(SliderControlTest)
#include "tst_slidercontrol.moc"
