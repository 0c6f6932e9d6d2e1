#ifndef FILECHOOSER_H
#define FILECHOOSER_H

#include <QString>

#include <functional>

class QWidget;

// Every place the viewer asks the user for a file asks here. By default the question is Qt's
// modal file dialog, with no preset folder; an answerer given to answerWith() takes its place
// until it is taken back, so that the question can be answered without any window.
class FileChooser {
public:
    enum class Purpose { Open, Save };

    struct Question {
        Purpose purpose;
        QWidget* parent;
        QString caption;
        // As the dialog takes them: file types apart by ";;".
        QString filters;
    };

    // An empty file name cancels; filter is the file type chosen among the question's.
    struct Choice {
        QString fileName;
        QString filter;
    };

    using Answerer = std::function<Choice(const Question&)>;

    // An existing file to read.
    static QString openFileName(QWidget* parent, const QString& caption, const QString& filters);
    // A file to write; selectedFilter, when given, gets the file type that was chosen.
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& filters,
                                QString* selectedFilter = nullptr);

    // An empty answerer brings the dialogs back.
    static void answerWith(Answerer answerer);
};

#endif // FILECHOOSER_H
