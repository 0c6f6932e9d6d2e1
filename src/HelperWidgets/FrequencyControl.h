#ifndef FREQUENCYCONTROL_H
#define FREQUENCYCONTROL_H

#include <QString>
#include <QTimer>
#include <QWidget>

class QButtonGroup;
class FieldCorrection;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

// A frequency in hertz: a coarse slider over the 1-2-5 series from 1 Hz to 10 MHz, a fine slider
// in 1 Hz steps between the coarse neighbours, and a text field in Hz, kHz or MHz. Reports like
// SliderControl: at once and throttled. Optionally shows the frequency the device really makes.
class FrequencyControl : public QWidget {
    Q_OBJECT
public:
    FrequencyControl(const QString& caption, float initialHz, bool showReal);

    float getValue() const { return realValue; }
    // The frequency asked for, whatever the device reported it really makes.
    float requestedValue() const { return value; }
    void setRealValue(float hz);
    // Moves the control to a frequency as an accepted entry in its field does (fine mode, both
    // signals), for a window that sets its own controls where the user sees them. A frequency
    // outside the field's range is held to the nearest end.
    void setValue(float hz);
    // As setValue, and beyond what can be typed the coarse slider's top, moved to as the user
    // moves it: what a saved setup holds is brought back however the user reached it.
    void enter(float hz);
    // Shows the frequency as if typed, on the fine slider, without reporting it, now or
    // throttled: for a caller that sends the value itself.
    void setValueSilently(float hz);

    static int floatToRangeIndex(float hz);
    static float rangeIndexToFloat(int index);

signals:
    void valueChanged(float value);
    void valueChangedDelayed(float value);

protected slots:
    void inputValue(int position);
    void inputValue();
    void rangeChanged(int button);
    void timerEvent();

protected:
    using QWidget::timerEvent;
    void setupTimer();

private:
    enum RangeButton { Coarse = 1, Fine = 2 };

    void takeEntry(float hz);
    void setBoundsAround(int index);
    void setSliderRange(int lowest, int highest, int position);
    int fineSliderMinimum() const;
    int fineSliderMaximum() const;
    void showFrequency();

    float value;
    float realValue;
    bool fineMode = false;
    float lowerBound = 0.0f;
    float upperBound = 0.0f;
    float displayFactor = 1.0f;
    bool busy = false;
    QLabel* captionLabel;
    QLineEdit* field;
    FieldCorrection* correction;
    QLabel* unitLabel;
    QLabel* realValueLabel = nullptr;
    QSlider* slider;
    QRadioButton* coarseButton;
    QRadioButton* fineButton;
    QButtonGroup* rangeButtons;
    QTimer delayTimer;
};

#endif // FREQUENCYCONTROL_H
