#ifndef OUTSIDETEXT_H
#define OUTSIDETEXT_H

#include <QString>

// Text that came from outside the program (a board, a file, a script) is shown on one line and
// at most so long: a board may send anything, and a panel must neither grow without bound nor
// hide that it shows only part of a name.
namespace OutsideText {

// What fits the main window's status panel beside its caption.
constexpr int NameLength = 40;

// The text with line breaks and other control characters as spaces, cut to at most maxLength
// characters; a cut text ends in an ellipsis, which counts towards maxLength.
QString shortened(const QString& text, int maxLength);

} // namespace OutsideText

#endif // OUTSIDETEXT_H
