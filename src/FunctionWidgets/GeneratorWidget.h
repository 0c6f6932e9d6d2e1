#ifndef GENERATORWIDGET_H
#define GENERATORWIDGET_H

#include <QWidget>

class FrequencyControl;
class Protocol;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;
class RunControls;
class SliderControl;

// The signal generator window (function id 5): waveform, frequency, amplitude and offset, or a
// fixed DC voltage instead of a waveform. It only sends; the board reports nothing back.
class GeneratorWidget : public QWidget {
    Q_OBJECT
public:
    enum Shape { Sine = 1, Triangle = 2, Square = 3, Noise = 4, Saw = 5 };

    // The controls that a saved setup reads and sets as the user does; the shapes by their ids.
    struct SetupControls {
        QButtonGroup* shapes;
        FrequencyControl* frequency;
        SliderControl* amplitude;
        SliderControl* offset;
        SliderControl* voltage;
        QCheckBox* fixedVoltage;
    };

    // What the controls show and whether the output was started, for a caller that takes the
    // generator over for a while and gives it back as the user left it.
    struct Settings {
        float frequency;
        float amplitude;
        float offset;
        float voltage;
        bool fixedVoltage;
        Shape shape;
        bool running;
    };

    GeneratorWidget(Protocol* protocol, int functionId);

    SetupControls setupControls() const {
        return {shapeButtons, frequencyControl, amplitudeSlider,
                offsetSlider, voltageSlider,    fixedVoltageBox};
    }

    Settings settings() const;
    // The controls show the settings and every one goes to the board at once, the run state
    // last.
    void applySettings(const Settings& wanted);
    // While locked the user cannot change the output: someone else drives it.
    void lockControls(bool locked);

public slots:
    void configureAll();
    void configureFrequency(float value);
    void configureScale(float value);
    void configureOffset(float value);
    void configureShape(int button_id);
    void configureVoltage();
    void startGenerator();
    void stopGenerator();
    void setStaticVoltage(float value);

private:
    void buildControls();
    QRadioButton* addShapeButton(const QString& caption, Shape shape);
    void connectControls();

    Protocol* protocol;
    int functionId;

    FrequencyControl* frequencyControl = nullptr;
    QLabel* outOfRangeLabel = nullptr;
    SliderControl* amplitudeSlider = nullptr;
    SliderControl* offsetSlider = nullptr;
    SliderControl* voltageSlider = nullptr;
    QCheckBox* fixedVoltageBox = nullptr;
    QButtonGroup* shapeButtons = nullptr;
    RunControls* runControls = nullptr;
    // The board forgets a start when it goes or starts afresh.
    bool running = false;
};

#endif // GENERATORWIDGET_H
