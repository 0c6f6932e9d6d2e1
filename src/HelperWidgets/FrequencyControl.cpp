#include "FrequencyControl.h"

#include "DataConverter.h"
#include "EnteredNumber.h"
#include "FieldCorrection.h"
#include "SettingRanges.h"
#include "ValueControlThrottle.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

constexpr int HighestRangeIndex = 21; // 10 MHz
constexpr int FieldDecimals = 3;
constexpr int RealValueDecimals = 6;
const float SeriesMultipliers[] = {1.0f, 2.0f, 5.0f};
constexpr int StepsPerDecade = 3;
// Frequencies above this are brought down a decade at a time before the 1-2-5 step is chosen.
constexpr float DecadeLimit = 15.0f;

constexpr float Kilo = 1000.0f;
constexpr float Mega = 1000000.0f;
constexpr double PerKilo = 0.001;
constexpr double PerMega = 0.000001;
constexpr float LowestEntry = SettingRanges::Frequency::LowestEntry;
constexpr float HighestEntry = SettingRanges::Frequency::HighestEntry;
// A typed frequency closer than this to the current one is not a change.
constexpr float SameFrequency = 0.0001f;

int roundedToInt(float hz) {
    return int(std::floor(double(hz) + 0.5));
}

} // namespace

FrequencyControl::FrequencyControl(const QString& caption, float initialHz, bool showReal)
    : value(initialHz), realValue(initialHz), delayTimer(this) {
    setBoundsAround(floatToRangeIndex(initialHz));

    captionLabel = new QLabel(caption);
    field = new QLineEdit(QString::number(double(initialHz), 'f', FieldDecimals));
    field->setAlignment(Qt::AlignRight);
    correction = new FieldCorrection(field);
    unitLabel = new QLabel(tr("Hz"));

    slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, HighestRangeIndex);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setValue(floatToRangeIndex(initialHz));

    coarseButton = new QRadioButton(tr("Coarse"));
    fineButton = new QRadioButton(tr("Fine"));
    rangeButtons = new QButtonGroup(this);
    rangeButtons->addButton(coarseButton, Coarse);
    rangeButtons->addButton(fineButton, Fine);
    coarseButton->setChecked(true);

    auto* layout = new QGridLayout(this);
    int row = 0;
    layout->addWidget(captionLabel, row, 0);
    layout->addWidget(field, row, 1);
    layout->addWidget(unitLabel, row, 2);
    if (showReal) {
        realValueLabel =
            new QLabel(tr("Real value: %1").arg(double(initialHz), 0, 'f', FieldDecimals));
        layout->addWidget(realValueLabel, ++row, 0, 1, 3);
    }
    layout->addWidget(slider, ++row, 0, 1, 3);
    ++row;
    layout->addWidget(coarseButton, row, 0);
    layout->addWidget(fineButton, row, 1);

    delayTimer.setSingleShot(true);
    connect(slider, &QSlider::valueChanged, this,
            QOverload<int>::of(&FrequencyControl::inputValue));
    connect(field, &QLineEdit::editingFinished, this,
            QOverload<>::of(&FrequencyControl::inputValue));
    connect(&delayTimer, &QTimer::timeout, this, QOverload<>::of(&FrequencyControl::timerEvent));
    connect(rangeButtons, &QButtonGroup::idPressed, this, &FrequencyControl::rangeChanged);
}

void FrequencyControl::setRealValue(float hz) {
    if (!realValueLabel)
        return;
    // getValue() returns this until the next accepted input overwrites it with the frequency asked
    // for.
    realValue = hz;
    double scaled = 0.0;
    const char* prefix = DataConverter::getUnitPrefix(double(hz), &scaled);
    realValueLabel->setText(
        tr("Real value: %1 %2").arg(scaled, 0, 'f', RealValueDecimals).arg(prefix));
}

void FrequencyControl::enter(float hz) {
    if (hz <= HighestEntry) {
        setValue(hz);
        return;
    }
    if (busy)
        return;
    if (fineMode)
        rangeChanged(Coarse);
    slider->setValue(floatToRangeIndex(hz));
}

// Divides by ten until at most 15 is left, then picks 1, 2, 5 or 10 by thresholds. 300 Hz becomes
// 3 after two decades, which is step 1, so the index is 3 * 2 + 1 = 7, standing for 200 Hz. The
// result is not capped at HighestRangeIndex.
int FrequencyControl::floatToRangeIndex(float hz) {
    int decade = 0;
    // An infinite frequency would never shrink below the decade limit.
    while (hz > DecadeLimit && std::isfinite(hz)) {
        hz *= 0.1f;
        ++decade;
    }
    int step = 3;
    if (hz < 1.5f)
        step = 0;
    else if (hz < 3.5f)
        step = 1;
    else if (hz < 7.5f)
        step = 2;
    // Step 3 is the next decade's 1.
    return StepsPerDecade * decade + step;
}

// Index 7 takes multiplier 7 % 3 = 1, a 2, times ten to the power 7 / 3 = 2: 200 Hz. Index -1 is
// the lower neighbour of index 0 and gives 0.
float FrequencyControl::rangeIndexToFloat(int index) {
    if (index < 0)
        return 0.0f;
    return float(double(SeriesMultipliers[index % StepsPerDecade]) *
                 std::pow(10.0, index / StepsPerDecade));
}

void FrequencyControl::inputValue(int position) {
    if (busy)
        return;
    busy = true;
    correction->clear();
    if (fineMode) {
        value = float(position);
    } else {
        value = rangeIndexToFloat(position);
        setBoundsAround(position);
    }
    setupTimer();
    showFrequency();
    realValue = value;
    emit valueChanged(value);
    busy = false;
}

// The field ends up showing the frequency in force: text that is no number gives way to it,
// and a frequency outside the range is held to the nearest end, which is what the board gets.
void FrequencyControl::inputValue() {
    const EnteredNumber::Parsed entry = EnteredNumber::parse(field->text(), unitLabel->text());
    if (busy)
        return;
    if (!entry.ok) {
        showFrequency();
        correction->mark(tr("Not a number: kept %1 Hz").arg(double(value), 0, 'f', FieldDecimals));
        return;
    }
    // A prefix the user typed sets the scale; a bare number is in the unit the field shows.
    bool outside = false;
    const float hz = SettingRanges::Frequency::typed(
        entry.prefixed ? entry.value : entry.value * double(displayFactor), &outside);
    if (std::fabs(hz - value) >= SameFrequency)
        takeEntry(hz);
    if (outside) {
        showFrequency();
        correction->mark(tr("Outside %1 Hz … %2 MHz: set to %3 Hz")
                             .arg(double(LowestEntry), 0, 'f', 0)
                             .arg(double(HighestEntry / Mega), 0, 'f', 0)
                             .arg(double(value), 0, 'f', FieldDecimals));
        return;
    }
    if (entry.prefixed)
        showFrequency();
    correction->clear();
}

void FrequencyControl::setValue(float hz) {
    if (busy || std::isnan(hz))
        return;
    const float held = std::clamp(hz, LowestEntry, HighestEntry);
    if (std::fabs(held - value) >= SameFrequency)
        takeEntry(held);
    showFrequency();
    correction->clear();
}

void FrequencyControl::takeEntry(float hz) {
    busy = true;
    fineMode = true;
    value = hz;
    setBoundsAround(floatToRangeIndex(hz));
    slider->setRange(fineSliderMinimum(), fineSliderMaximum());
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setValue(int(hz));
    fineButton->setChecked(true);
    emit valueChanged(hz);
    value = realValue = hz;
    setupTimer();
    busy = false;
}

void FrequencyControl::setValueSilently(float hz) {
    const QSignalBlocker blocker(this);
    takeEntry(hz);
    delayTimer.stop();
    showFrequency();
}

void FrequencyControl::rangeChanged(int button) {
    if (busy)
        return;
    if (button == Coarse) {
        fineMode = false;
        // Returning to coarse snaps the frequency to the series: 300 Hz moves the slider to index
        // 7 and becomes 200 Hz.
        setSliderRange(0, HighestRangeIndex, floatToRangeIndex(value));
    } else if (button == Fine) {
        fineMode = true;
        setSliderRange(fineSliderMinimum(), fineSliderMaximum(), int(value));
    }
}

void FrequencyControl::timerEvent() {
    emit valueChangedDelayed(value);
}

// A running timer is not restarted, so steady dragging still gives regular reports, with whatever
// value holds when the timer fires.
void FrequencyControl::setupTimer() {
    if (!delayTimer.isActive())
        delayTimer.start(ValueControlThrottleMs);
}

void FrequencyControl::setBoundsAround(int index) {
    lowerBound = rangeIndexToFloat(index - 1);
    upperBound = rangeIndexToFloat(index + 1);
}

// Switching ranges may first clamp the old position into the new range; that position means
// nothing in the new mode, so only the final position is taken as the user's choice.
void FrequencyControl::setSliderRange(int lowest, int highest, int position) {
    const int before = slider->value();
    {
        const QSignalBlocker blocker(slider);
        slider->setRange(lowest, highest);
        slider->setSingleStep(1);
        slider->setPageStep(1);
    }
    const bool clamped = slider->value() != before;
    // setValue() signals only a real change. When 10 MHz goes from fine to coarse, clamping
    // already leaves the slider at 21, the wanted index, so inputValue() has to be called
    // directly.
    if (slider->value() != std::clamp(position, lowest, highest))
        slider->setValue(position);
    else if (clamped)
        inputValue(slider->value());
}

// Below the lowest coarse step lies 0 Hz, which no instrument can run at (a sample rate of
// 0 Hz would divide by zero); the fine slider stops at the lowest frequency one can type.
int FrequencyControl::fineSliderMinimum() const {
    return std::max(roundedToInt(lowerBound), roundedToInt(LowestEntry));
}

int FrequencyControl::fineSliderMaximum() const {
    return roundedToInt(upperBound);
}

void FrequencyControl::showFrequency() {
    QString unit = tr("Hz");
    double scale = 1.0;
    // Must match the unit shown, because typed text is multiplied by it. The comparisons are
    // strict: 1000 Hz shows as 1000.000 Hz, 2000 Hz as 2.000 kHz.
    displayFactor = 1.0f;
    if (value > Mega) {
        unit = tr("MHz");
        scale = PerMega;
        displayFactor = Mega;
    } else if (value > Kilo) {
        unit = tr("kHz");
        scale = PerKilo;
        displayFactor = Kilo;
    }
    field->setText(QString::number(double(value) * scale, 'f', FieldDecimals));
    unitLabel->setText(unit);
}
