#ifndef CONTROLENTRY_H
#define CONTROLENTRY_H

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

// Types text into the field of a value control and confirms it with Return, as the user does.
inline void typeValue(QWidget* control, const QString& text) {
    auto* field = control->findChild<QLineEdit*>();
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

#endif // CONTROLENTRY_H
