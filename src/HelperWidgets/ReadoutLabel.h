#ifndef READOUTLABEL_H
#define READOUTLABEL_H

#include <QLabel>
#include <QSize>
#include <QStringList>

// A label for a reading that changes with every capture. Its size is that of the widest text it
// is expected to show, fixed, so that a new reading repaints the label alone instead of laying
// out its whole window again. A longer reading than expected still shows in full: the label
// grows to it once. Owners place it with a left alignment in their layouts, where a fixed-size
// widget would otherwise be centred.
class ReadoutLabel : public QLabel {
    Q_OBJECT
public:
    // widestTexts: the longest readings the label is expected to show, written with the widest
    // characters they can hold.
    ReadoutLabel(const QString& text, const QStringList& widestTexts, QWidget* parent = nullptr);

    // Shows a new reading; the label keeps its size unless the reading does not fit.
    void setReading(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void measure();
    void growTo(const QSize& needed);

    QStringList widest;
    QSize fixedSize;
    // Readings up to this many characters are known to fit; only a longer one is measured.
    int fittingLength = 0;
    bool measuring = false;
};

#endif // READOUTLABEL_H
