#ifndef HELPVIEW_H
#define HELPVIEW_H

#include <QString>

class QWidget;

// Whether a help window shows the section whose heading reads `heading` where a jump to its
// anchor puts it: at the top of the view, or, for a section too near the end of the page to
// reach the top, inside the view of the page scrolled to its end.
bool showsSection(const QWidget& helpWindow, const QString& heading);

#endif // HELPVIEW_H
