/*
 * Reads a panel's wording through its layout, so the order is that of the layout's items.
 */
#include "StatusPanel.h"

#include "StatusWidget.h"

#include <QLabel>
#include <QLayout>

QStringList labelTextsInLayoutOrder(const QWidget* panel) {
    QStringList texts;
    for (int i = 0; i < panel->layout()->count(); ++i) {
        const auto* label = qobject_cast<QLabel*>(panel->layout()->itemAt(i)->widget());
        // Spacers and other widgets cast to null; isHidden() keeps labels whose window is merely
        // not shown yet.
        if (label && !label->isHidden())
            texts.append(label->text());
    }
    return texts;
}

QStringList statusPanelTexts(const QWidget* mainWindow) {
    const auto* panel = mainWindow->findChild<StatusWidget*>();
    return panel ? labelTextsInLayoutOrder(panel) : QStringList();
}
