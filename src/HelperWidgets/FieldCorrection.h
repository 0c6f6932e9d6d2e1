#ifndef FIELDCORRECTION_H
#define FIELDCORRECTION_H

#include <QObject>
#include <QPalette>
#include <QString>
#include <QTimer>

class QLineEdit;

// Tells the user that a value field shows something else than what was typed (a value held to
// its range, or the value kept after text that is no number): the field is marked for a moment
// and its tooltip says why until the next entry is taken as typed.
class FieldCorrection : public QObject {
    Q_OBJECT
public:
    explicit FieldCorrection(QLineEdit* field);

    void mark(const QString& why);
    void clear();
    bool isMarked() const { return markTimer.isActive(); }

    static constexpr int MarkMs = 1500;

private:
    void unmark();

    QLineEdit* field;
    QPalette normalPalette;
    QTimer markTimer;
};

#endif // FIELDCORRECTION_H
