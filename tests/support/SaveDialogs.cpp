/*
 * Builds watchers that answer the dialogs met when saving, and reads the saved file back. A
 * watcher has to be created before the step that opens its dialog, and kept until then.
 */
#include "SaveDialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QtTest>

OpenWatcher answerFileDialog(const QString& path, const QString& filter, SeenFileDialog* seen) {
    return OpenWatcher::onModal([path, filter, seen](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog) {
            widget->close();
            return;
        }
        // Filled in before the dialog is answered; the pointed-to record must outlive the watcher.
        if (seen) {
            seen->caption = dialog->windowTitle();
            seen->filters = dialog->nameFilters();
        }
        if (!filter.isEmpty())
            dialog->selectNameFilter(filter);
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
        // still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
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
