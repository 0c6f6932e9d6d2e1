/*
 * Replaces the text of a line edit found inside the control, then sends it Return; a null control
 * also gives false.
 */
#include "ControlInput.h"

#include <QLineEdit>
#include <QtTest>

bool typeValue(QWidget* control, const QString& text) {
    auto* field = control ? control->findChild<QLineEdit*>() : nullptr;
    if (!field)
        return false;
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
    return true;
}
