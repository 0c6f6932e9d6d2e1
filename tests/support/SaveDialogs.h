#ifndef SAVEDIALOGS_H
#define SAVEDIALOGS_H

#include "OpenWatcher.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

// What a file dialog offered before the test answered it.
struct SeenFileDialog {
    QString caption;
    QStringList filters;
    bool opensExistingFile = false;
};

// Answers the next modal window, a real file dialog, as a user would: picks the file type (if one
// is given), types the path into the dialog's file-name field once it has the keyboard focus, and
// presses the dialog's Open or Save button. Any other modal window fails the test and is closed.
OpenWatcher answerFileDialog(const QString& path, const QString& filter = QString(),
                             SeenFileDialog* seen = nullptr);
// The same dialog closed with its Cancel button.
OpenWatcher cancelFileDialog(SeenFileDialog* seen = nullptr);

// What a warning box said; the test closes it with its OK button. Other modal windows, such as a
// file dialog that answerFileDialog() answers, are left alone.
struct ShownWarning {
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
};

OpenWatcher recordWarning(ShownWarning& warning);

// The whole content of a file, or a marker when it cannot be read.
QByteArray contentOf(const QString& path);

#endif // SAVEDIALOGS_H
