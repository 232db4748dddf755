#pragma once
// The update framework's own window, one page per step: looking for updates, none found, an update
// found with its notes, the download with its progress, the update ready, a failure. It says what
// happens and offers the buttons of each step; the Updater decides what they do.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;

class UpdateWindow : public QDialog {
    Q_OBJECT
public:
    explicit UpdateWindow(QWidget* parent = nullptr);

    void showChecking();
    void showUpToDate(const QString& version, const QString& build);
    // canInstall false: the page explains why (note) and offers no installation.
    void showFound(const QString& version, const QString& build, const QString& runningVersion,
                   const QString& runningBuild, const QString& notes, bool canInstall, const QString& note);
    void showDownloading(qint64 received, qint64 total);
    void showVerifying();
    void showReady(const QString& version);
    void showFailure(const QString& text);

    QString heading() const;
    QString body() const;

signals:
    void installRequested();
    void cancelRequested();

private:
    void showPage(const QString& heading, const QString& body);
    QPushButton* button(const QString& objectName, const QString& text);

    QLabel* m_heading;
    QLabel* m_body;
    QTextBrowser* m_notes;
    QProgressBar* m_progress;
    QLabel* m_progressText;
    QPushButton* m_cancel;
    QPushButton* m_later;
    QPushButton* m_install;
    QPushButton* m_ok;
};
