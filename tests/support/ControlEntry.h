#ifndef CONTROLENTRY_H
#define CONTROLENTRY_H

#include <QLineEdit>
#include <QSignalSpy>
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

// Types text into a value control and waits until its throttled signal has passed the value on,
// which the instrument window sends to the board at once. False if there is no such control or
// the signal does not come within the time.
inline bool typeAndSend(QWidget* control, const QString& text, int timeoutMs) {
    if (!control)
        return false;
    QSignalSpy sent(control, SIGNAL(valueChangedDelayed(float)));
    return sent.isValid() && typeValue(control, text) && sent.wait(timeoutMs);
}

#endif // CONTROLENTRY_H
