/*
 * Routes open and save questions through one function, which hands them to the installed answerer
 * or, when that is empty, to Qt's modal dialog, and passes the choice back to the caller.
 */
#include "FileChooser.h"

#include <QFileDialog>

namespace {

// A function-local static is built at its first use, so it is ready even for a call made while
// other statics are being initialised.
FileChooser::Answerer& answerer() {
    static FileChooser::Answerer instance;
    return instance;
}

FileChooser::Choice askDialog(const FileChooser::Question& question) {
    FileChooser::Choice choice;
    if (question.purpose == FileChooser::Purpose::Open) {
        choice.fileName = QFileDialog::getOpenFileName(question.parent, question.caption, QString(),
                                                       question.filters, &choice.filter);
    } else {
        choice.fileName = QFileDialog::getSaveFileName(question.parent, question.caption, QString(),
                                                       question.filters, &choice.filter);
    }
    return choice;
}

FileChooser::Choice ask(const FileChooser::Question& question) {
    return answerer() ? answerer()(question) : askDialog(question);
}

} // namespace

QString FileChooser::openFileName(QWidget* parent, const QString& caption, const QString& filters) {
    return ask({Purpose::Open, parent, caption, filters}).fileName;
}

QString FileChooser::saveFileName(QWidget* parent, const QString& caption, const QString& filters,
                                  QString* selectedFilter) {
    const Choice choice = ask({Purpose::Save, parent, caption, filters});
    // The filter is handed over even when the file name comes back empty.
    if (selectedFilter)
        *selectedFilter = choice.filter;
    return choice.fileName;
}

void FileChooser::answerWith(Answerer given) {
    answerer() = std::move(given);
}
