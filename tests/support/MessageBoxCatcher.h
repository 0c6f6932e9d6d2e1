#ifndef MESSAGEBOXCATCHER_H
#define MESSAGEBOXCATCHER_H

#include <QObject>
#include <QStringList>

// Closes every modal message box that appears while it lives and keeps their texts, so that a
// test can press a button that may open one and check afterwards what was shown.
class MessageBoxCatcher : public QObject {
    Q_OBJECT
public:
    MessageBoxCatcher();

    QStringList texts() const;

private:
    void closeActiveBox();

    QStringList shown;
};

#endif // MESSAGEBOXCATCHER_H
