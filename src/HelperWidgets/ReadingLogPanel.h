#ifndef READINGLOGPANEL_H
#define READINGLOGPANEL_H

#include "ReadingLogFile.h"

#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

class QLabel;
class QPushButton;

// "Log to file…" of an instrument window: asks for a file, then writes every reading the window
// hands to logReading() as a row of it until the user presses "Stop logging", the window stops
// the log or the file can no longer be written. While it runs it shows the file's name, the rows
// written and the time running; a file that fails shows why, here and in a message.
class ReadingLogPanel : public QWidget {
    Q_OBJECT
public:
    // columns: the values' names with their units, in the order logReading() gets them;
    // decimals: their numbers of decimals, six where not given.
    explicit ReadingLogPanel(const QStringList& columns, const QVector<int>& decimals = {},
                             QWidget* parent = nullptr);

    bool isLogging() const { return log.isRunning(); }

public slots:
    // One row, while the log runs; NaN for a value the reading lacks.
    void logReading(const QVector<double>& values);
    void stopLogging();

private slots:
    void toggleLogging();
    void showProgress();

private:
    void startLogging();
    void showStopped();
    void warn(const QString& message);

    const QStringList columns;
    const QVector<int> decimals;
    ReadingLogFile log;
    QPushButton* toggleButton;
    QLabel* status;
    QTimer progressTimer;
};

#endif // READINGLOGPANEL_H
