#ifndef SLIDERCONTROL_H
#define SLIDERCONTROL_H

#include <QString>
#include <QTimer>
#include <QWidget>

struct SettingRange;
class FieldCorrection;
class QLabel;
class QLineEdit;
class QSlider;

// A linear setting: a slider in fixed steps and a text field, captioned around the number.
// Every change is reported at once (valueChanged) and throttled (valueChangedDelayed), so that
// a drag sends the device a few commands instead of one per slider position.
class SliderControl : public QWidget {
    Q_OBJECT
public:
    // The caption holds "%1" where the text field stands.
    SliderControl(const QString& caption, float initialValue, float min, float max, float stepSize);
    SliderControl(const QString& caption, const SettingRange& range);

    float getValue() const { return value; }
    void setValue(float v);
    // Shows v as the control's value without reporting it, now or throttled: for a caller that
    // sends the value itself.
    void setValueSilently(float v);
    void setRange(float newValue, float newMinimum, float newMaximum, float newStep);
    void setUnitLabel(const QString& text);
    // Takes v as if the user typed it and confirmed it: reported and throttled like any entry,
    // also when it equals the current value; a value outside the range is held to its end.
    void enter(float v);

signals:
    void valueChanged(float value);
    void valueChangedDelayed(float value);

protected slots:
    void inputValue(int position);
    void inputValue();
    void timerEvent();

protected:
    using QWidget::timerEvent;

private:
    void setupTimer();
    void applySliderRange(float newValue, float newMinimum, float newMaximum, float newStep);
    void showValue(float v);
    QString formatted(float v) const;

    float value;
    float minimum;
    float maximum;
    float step;
    int decimals;
    QLabel* leftLabel;
    QLabel* rightLabel;
    QLineEdit* field;
    FieldCorrection* correction;
    QSlider* slider;
    QTimer delayTimer;
};

#endif // SLIDERCONTROL_H
