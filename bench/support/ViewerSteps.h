#ifndef VIEWERSTEPS_H
#define VIEWERSTEPS_H

// The steps a user takes in the viewer's windows, for the benchmarks that work them: the
// controls are found by their texts and pressed or typed into as a user does.

#include <QApplication>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class Application;
class ExtendedPlot;
class QPushButton;
class QTemporaryDir;
class RecordWidget;
class ScopeWidget;
class SpectralAnalysisWidget;

namespace ViewerSteps {

// The viewer's settings go to a folder of the run's own, not to the user's.
void isolateSettings(const QTemporaryDir& folder);
// Runs the event loop until done() holds; false after timeoutMs.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);
double processSeconds();

template <typename T> T* childWithText(const QObject* parent, const QString& text) {
    const auto children = parent->findChildren<T*>();
    for (T* child : children) {
        if (child->text() == text)
            return child;
    }
    return nullptr;
}

// Both recorders share their title: the class tells them apart.
template <typename T> T* windowTitled(const QString& title) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* found = qobject_cast<T*>(window);
        if (found && window->windowTitle() == title)
            return found;
    }
    return nullptr;
}

// Buttons act on the press, as the user's mouse does.
void press(QPushButton* button);
void typeValue(QWidget* control, const QString& text);

// The oscilloscope as the benchmarks run it: four channels × 4096 samples at the fastest rate,
// triggered on a 100 kHz sine from the generator, with its spectrum at 65536 points and its
// recorder shown and started if asked.
struct Scope {
    static constexpr int Channels = 4;
    static constexpr int Samples = 4096;
    static constexpr int SpectrumSize = 65536;

    ScopeWidget* window = nullptr;
    ExtendedPlot* plot = nullptr;
    SpectralAnalysisWidget* spectrum = nullptr;
    RecordWidget* recorder = nullptr;
};

// Sets the scope up on a connected, identified board; false with the reason when a step does not
// happen. The scope is not started.
bool setUpScope(Application& viewer, bool companions, Scope* scope, std::string* failure);

} // namespace ViewerSteps

#endif // VIEWERSTEPS_H
