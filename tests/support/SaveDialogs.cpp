#include "SaveDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {

// Both waits end on an event: the dialog's window becoming active, the field taking the focus.
constexpr int SettleMs = 10000;

void recordSeen(const QFileDialog* dialog, SeenFileDialog* seen) {
    if (!seen) {
        return;
    }
    seen->caption = dialog->windowTitle();
    seen->filters = dialog->nameFilters();
    seen->opensExistingFile = dialog->acceptMode() == QFileDialog::AcceptOpen &&
                              dialog->fileMode() == QFileDialog::ExistingFile;
}

// The answer runs only on a file dialog; anything else fails the test (and the watcher closes
// it).
OpenWatcher onFileDialog(std::function<void(QFileDialog*)> answer) {
    return OpenWatcher::onModal([answer](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        QVERIFY2(dialog, qPrintable(QStringLiteral("a %1 opened instead of a file dialog")
                                        .arg(widget->metaObject()->className())));
        answer(dialog);
    });
}

QPushButton* dialogButton(QFileDialog* dialog, QDialogButtonBox::StandardButton which) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return buttons ? buttons->button(which) : nullptr;
}

// Qt leaves the field alone when it is told to select a file while the field has the focus, and
// whether it has it by then is a matter of timing; a user clicks into the field first, and so
// does this.
void typeFileName(QFileDialog* dialog, const QString& path) {
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY2(field, "the file dialog has no file-name field");
    QVERIFY2(QTest::qWaitForWindowActive(dialog, SettleMs), "the file dialog never became active");
    field->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), SettleMs);
    // Set rather than keyed in, so that no completion popup opens over the dialog.
    field->setText(path);
    QCOMPARE(dialog->selectedFiles(), QStringList{path});
}

} // namespace

OpenWatcher answerFileDialog(const QString& path, const QString& filter, SeenFileDialog* seen) {
    return onFileDialog([path, filter, seen](QFileDialog* dialog) {
        recordSeen(dialog, seen);
        if (!filter.isEmpty()) {
            dialog->selectNameFilter(filter);
            QCOMPARE(dialog->selectedNameFilter(), filter);
        }
        typeFileName(dialog, path);
        if (QTest::currentTestFailed()) {
            return;
        }
        const bool opening = dialog->acceptMode() == QFileDialog::AcceptOpen;
        QPushButton* accept =
            dialogButton(dialog, opening ? QDialogButtonBox::Open : QDialogButtonBox::Save);
        QVERIFY2(accept && accept->isEnabled(), "the file dialog's accept button is not there");
        QTest::mouseClick(accept, Qt::LeftButton);
    });
}

OpenWatcher cancelFileDialog(SeenFileDialog* seen) {
    return onFileDialog([seen](QFileDialog* dialog) {
        recordSeen(dialog, seen);
        QPushButton* cancel = dialogButton(dialog, QDialogButtonBox::Cancel);
        QVERIFY2(cancel, "the file dialog has no Cancel button");
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
}

OpenWatcher recordWarning(ShownWarning& warning) {
    return OpenWatcher::onMessageBox([&warning](QMessageBox* box) {
        warning.shown = true;
        warning.icon = box->icon();
        warning.text = box->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(not readable)";
    return file.readAll();
}
