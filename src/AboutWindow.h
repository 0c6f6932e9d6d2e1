#ifndef ABOUTWINDOW_H
#define ABOUTWINDOW_H

#include <QWidget>

class QPushButton;
class QTextBrowser;
class QVBoxLayout;

// Who made the program and under which licence; "Close" only hides the window.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    AboutWindow();

private:
    QVBoxLayout* layout;
    QTextBrowser* browser;
    QPushButton* closeButton;
};

#endif // ABOUTWINDOW_H
