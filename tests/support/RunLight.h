#ifndef RUNLIGHT_H
#define RUNLIGHT_H

#include <QString>

class QWidget;

// The word that the run-state light of an instrument window shows next to its image:
// "Stopped", "Waiting" or "Running"; empty if the window has no light.
QString runLightText(const QWidget* window);

#endif // RUNLIGHT_H
