#ifndef CONTROLENTRY_H
#define CONTROLENTRY_H

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

// Types text into the field of a value control and confirms it with Return, as the user does.
// False if there is no such control or it has no text field.
inline bool typeValue(QWidget* control, const QString& text) {
    auto* field = control ? control->findChild<QLineEdit*>() : nullptr;
    if (!field)
        return false;
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
    return true;
}

#endif // CONTROLENTRY_H
