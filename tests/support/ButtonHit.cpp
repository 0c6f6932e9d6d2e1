/*
 * Asks the button's own style where the indicator lies and clicks at the centre of that rectangle,
 * in the button's coordinates.
 */
#include "ButtonHit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

QPoint buttonHitPoint(QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    // Any button that is not a QCheckBox is measured as a radio button.
    const auto element = qobject_cast<QCheckBox*>(button) ? QStyle::SE_CheckBoxIndicator
                                                          : QStyle::SE_RadioButtonIndicator;
    return button->style()->subElementRect(element, &option, button).center();
}

void clickButton(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, buttonHitPoint(button));
}
