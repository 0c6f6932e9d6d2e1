/*
 * Installs itself as the FileChooser's answerer and serves the queued answers first in, first out,
 * while a separate list records what was asked. The destructor puts an empty function in its
 * place.
 */
#include "FileAnswers.h"

#include <QtTest>

FileAnswers::FileAnswers() {
    FileChooser::answerWith(
        [this](const FileChooser::Question& question) { return answer(question); });
}

FileAnswers::~FileAnswers() {
    FileChooser::answerWith({});
}

FileAnswers& FileAnswers::choose(const QString& fileName, const QString& filter) {
    answers.enqueue({fileName, filter});
    return *this;
}

FileAnswers& FileAnswers::cancel() {
    answers.enqueue({});
    return *this;
}

QString FileAnswers::caption() const {
    return asked.isEmpty() ? QString() : asked.last().caption;
}

QStringList FileAnswers::filters() const {
    return asked.isEmpty() ? QStringList() : asked.last().filters.split(QStringLiteral(";;"));
}

FileChooser::Choice FileAnswers::answer(const FileChooser::Question& question) {
    // Recorded before the queue is checked, so a question that fails the test is counted too.
    asked.append(question);
    if (answers.isEmpty()) {
        QTest::qFail(
            qPrintable(
                QStringLiteral("unexpected question for a file: \"%1\"").arg(question.caption)),
            __FILE__, __LINE__);
        return {};
    }
    return answers.dequeue();
}
