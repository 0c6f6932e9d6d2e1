#include "SliderControl.h"

#include "EnteredNumber.h"
#include "FieldCorrection.h"
#include "SettingRanges.h"
#include "ValueControlThrottle.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString Placeholder = QStringLiteral("%1");
// Slider position p stands for p steps; the nearest position is computed in single precision.
int sliderPosition(float v, float step) {
    return int(std::floor(v / step + 0.5f));
}

int decimalsFor(float step) {
    return std::max(0, int(std::ceil(std::log10(1.0f / step))));
}

} // namespace

SliderControl::SliderControl(const QString& caption, float initialValue, float min, float max,
                             float stepSize)
    : value(initialValue), minimum(min), maximum(max), step(stepSize),
      decimals(decimalsFor(stepSize)), delayTimer(this) {
    // Without a placeholder the whole caption stands left of the field.
    const int split = caption.indexOf(Placeholder);
    leftLabel = new QLabel(split < 0 ? caption : caption.left(split));
    rightLabel = new QLabel(split < 0 ? QString() : caption.mid(split + Placeholder.size()));

    field = new QLineEdit;
    field->setAlignment(Qt::AlignRight);
    showValue(initialValue);
    correction = new FieldCorrection(field);

    slider = new QSlider(Qt::Horizontal);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    applySliderRange(initialValue, min, max, stepSize);

    auto* layout = new QGridLayout(this);
    layout->addWidget(leftLabel, 0, 0);
    layout->addWidget(field, 0, 1);
    layout->addWidget(rightLabel, 0, 2);
    layout->addWidget(slider, 1, 0, 1, 3);

    delayTimer.setSingleShot(true);
    connect(slider, &QSlider::valueChanged, this, QOverload<int>::of(&SliderControl::inputValue));
    connect(field, &QLineEdit::editingFinished, this, QOverload<>::of(&SliderControl::inputValue));
    connect(&delayTimer, &QTimer::timeout, this, QOverload<>::of(&SliderControl::timerEvent));
}

SliderControl::SliderControl(const QString& caption, const SettingRange& range)
    : SliderControl(caption, range.initial, range.minimum, range.maximum, range.step) {}

void SliderControl::enter(float v) {
    field->setText(QString::number(double(v), 'g', std::numeric_limits<float>::max_digits10));
    inputValue();
}

void SliderControl::setValue(float v) {
    slider->setValue(sliderPosition(v, step));
    value = v;
    showValue(v);
}

void SliderControl::setValueSilently(float v) {
    {
        const QSignalBlocker blocker(slider);
        slider->setValue(sliderPosition(v, step));
    }
    delayTimer.stop();
    value = v;
    showValue(v);
}

void SliderControl::setRange(float newValue, float newMinimum, float newMaximum, float newStep) {
    // The slider moves here under the new step; reporting those positions with the old step
    // would announce values that were never set.
    {
        const QSignalBlocker blocker(slider);
        applySliderRange(newValue, newMinimum, newMaximum, newStep);
    }
    value = newValue;
    minimum = newMinimum;
    maximum = newMaximum;
    step = newStep;
    decimals = decimalsFor(newStep);
    showValue(newValue);
}

void SliderControl::setUnitLabel(const QString& text) {
    rightLabel->setText(text);
}

void SliderControl::inputValue(int position) {
    correction->clear();
    value = float(position) * step;
    setupTimer();
    showValue(value);
    emit valueChanged(value);
}

// The field ends up showing the value in force: text that is no number gives way to it, and
// a number outside the range is held to the nearest end, which is what the board gets.
void SliderControl::inputValue() {
    const EnteredNumber::Parsed entry = EnteredNumber::parse(field->text(), rightLabel->text());
    if (!entry.ok) {
        showValue(value);
        correction->mark(tr("Not a number: kept %1").arg(formatted(value)));
        return;
    }
    bool outside = false;
    const float v = SettingRanges::entered({value, minimum, maximum, step}, entry.value, &outside);
    value = v;
    emit valueChanged(v);
    slider->setValue(sliderPosition(v, step));
    setupTimer();
    if (outside) {
        showValue(value);
        correction->mark(tr("Outside %1 … %2: set to %3")
                             .arg(formatted(minimum), formatted(maximum), formatted(value)));
        return;
    }
    // "500m" is no way to show 0.5 once it is in force.
    if (entry.prefixed)
        showValue(value);
    correction->clear();
}

void SliderControl::timerEvent() {
    emit valueChangedDelayed(value);
}

void SliderControl::setupTimer() {
    if (!delayTimer.isActive())
        delayTimer.start(ValueControlThrottleMs);
}

void SliderControl::applySliderRange(float newValue, float newMinimum, float newMaximum,
                                     float newStep) {
    slider->setMaximum(sliderPosition(newMaximum, newStep));
    slider->setMinimum(sliderPosition(newMinimum, newStep));
    slider->setValue(sliderPosition(newValue, newStep));
}

void SliderControl::showValue(float v) {
    field->setText(formatted(v));
}

QString SliderControl::formatted(float v) const {
    return QString::number(double(v), 'f', decimals);
}
