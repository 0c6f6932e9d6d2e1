#ifndef HELPSCREENSHOTS_H
#define HELPSCREENSHOTS_H

#include "Application.h"

#include <QDir>
#include <QString>

#include <functional>

class ExtendedPlot;
class ScopeWidget;

// Drives the viewer, connected to its simulated board, through the scenes that the user help
// shows, and saves a picture of each window as the user sees it.
class HelpScreenshots {
public:
    explicit HelpScreenshots(const QDir& folder);

    // Makes every picture in turn. False, with the reason on standard error, when a scene
    // cannot be reached.
    bool makeAll();

private:
    bool connectBoard();
    bool mainWindow();
    bool generator();
    bool pwmOutput();
    bool startOscilloscope();
    bool spectrum();
    bool oscilloscope();
    bool quietOscilloscope();
    bool recorder();
    bool dcAnalysis();
    bool frequencyResponse();

    QWidget* openInstrument(const QString& caption);
    // Waits for the given number of further captures of the oscilloscope.
    bool waitForCaptures(int count);
    bool waitUntil(const QString& what, const std::function<bool()>& condition);
    bool save(QWidget* window, const QString& name);

    QDir folder;
    Application viewer;
    ScopeWidget* scope = nullptr;
    int captures = 0;
};

#endif // HELPSCREENSHOTS_H
