#include "ReadingLogPanel.h"

#include "FileChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTime>
#include <QVBoxLayout>

namespace {

// The rows and the time running move on twice a second, however fast the readings come.
constexpr int ProgressIntervalMs = 500;
constexpr int MillisecondsPerSecond = 1000;
constexpr int SecondsPerMinute = 60;
constexpr int SecondsPerHour = 3600;

// Hours beyond a day go on counting: a log may run for days.
QString runningTime(qint64 milliseconds) {
    const qint64 seconds = milliseconds / MillisecondsPerSecond;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / SecondsPerHour)
        .arg(seconds / SecondsPerMinute % SecondsPerMinute, 2, 10, QLatin1Char('0'))
        .arg(seconds % SecondsPerMinute, 2, 10, QLatin1Char('0'));
}

} // namespace

ReadingLogPanel::ReadingLogPanel(const QStringList& logColumns, const QVector<int>& logDecimals,
                                 QWidget* parent)
    : QWidget(parent), columns(logColumns), decimals(logDecimals),
      toggleButton(new QPushButton(tr("Log to file…"))), status(new QLabel) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(toggleButton);
    // File names and the system's reasons are shown as they are, never as markup.
    status->setObjectName("logStatus");
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    status->hide();
    column->addWidget(status);

    progressTimer.setInterval(ProgressIntervalMs);
    connect(&progressTimer, &QTimer::timeout, this, &ReadingLogPanel::showProgress);
    connect(toggleButton, &QPushButton::pressed, this, &ReadingLogPanel::toggleLogging);
}

void ReadingLogPanel::toggleLogging() {
    if (log.isRunning()) {
        stopLogging();
    } else {
        startLogging();
    }
}

void ReadingLogPanel::startLogging() {
    const QString fileName =
        FileChooser::saveFileName(this, tr("Log to file"), tr("CSV files (*.csv);;All files (*)"));
    if (fileName.isEmpty()) {
        return;
    }
    if (!log.start(fileName, columns, decimals)) {
        status->setText(log.errorString());
        status->show();
        warn(log.errorString());
        return;
    }
    toggleButton->setText(tr("Stop logging"));
    // A tooltip takes text that looks like markup for markup: the path is escaped into it.
    status->setToolTip(
        Qt::convertFromPlainText(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath())));
    showProgress();
    status->show();
    progressTimer.start();
}

void ReadingLogPanel::logReading(const QVector<double>& values) {
    if (!log.isRunning()) {
        return;
    }
    if (!log.append(values)) {
        showStopped();
        status->setText(log.errorString());
        warn(log.errorString());
    }
}

void ReadingLogPanel::stopLogging() {
    if (!log.isRunning()) {
        return;
    }
    log.stop();
    showStopped();
}

void ReadingLogPanel::showStopped() {
    progressTimer.stop();
    toggleButton->setText(tr("Log to file…"));
    status->setText(tr("Logged to %1: rows %2 in %3.")
                        .arg(QFileInfo(log.fileName()).fileName(), QString::number(log.rows()),
                             runningTime(log.elapsedMilliseconds())));
}

void ReadingLogPanel::showProgress() {
    status->setText(tr("Logging to %1: rows %2, running %3")
                        .arg(QFileInfo(log.fileName()).fileName(), QString::number(log.rows()),
                             runningTime(log.elapsedMilliseconds())));
}

// The log fails while readings arrive, inside the board's data handling: the message must not
// hold it up with an event loop of its own.
void ReadingLogPanel::warn(const QString& message) {
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Log to file"), message, QMessageBox::Ok,
                                window());
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
