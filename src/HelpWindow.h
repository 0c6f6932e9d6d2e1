#ifndef HELPWINDOW_H
#define HELPWINDOW_H

#include <QString>
#include <QWidget>

class QPushButton;
class QTextBrowser;
class QVBoxLayout;

// A built-in help page; "Close" only hides the window, so it reopens where the user left it.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QString url);

    // Scrolls to the named anchor of the page; a name the page does not have leaves the view
    // where it is.
    void setAnchor(QString name);

private:
    QVBoxLayout* layout;
    QTextBrowser* browser;
    QPushButton* closeButton;
    QString source;
};

#endif // HELPWINDOW_H
