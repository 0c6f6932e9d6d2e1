#ifndef FILEANSWERS_H
#define FILEANSWERS_H

#include "FileChooser.h"

#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVector>

// Answers the viewer's questions for a file while it lives, in place of the dialogs: each
// question takes the next queued answer. A question with no answer left fails the test and is
// cancelled. Keeps every question, so that a test can check what the user would have been asked.
class FileAnswers {
public:
    FileAnswers();
    ~FileAnswers();
    FileAnswers(const FileAnswers&) = delete;
    FileAnswers& operator=(const FileAnswers&) = delete;

    // filter is the file type the user picks, as the dialog reports it.
    FileAnswers& choose(const QString& fileName, const QString& filter = QString());
    FileAnswers& cancel();

    const QVector<FileChooser::Question>& questions() const { return asked; }
    int count() const { return asked.size(); }
    QString caption() const;
    // The file types offered by the last question.
    QStringList filters() const;
    int unanswered() const { return answers.size(); }

private:
    FileChooser::Choice answer(const FileChooser::Question& question);

    QQueue<FileChooser::Choice> answers;
    QVector<FileChooser::Question> asked;
};

#endif // FILEANSWERS_H
