#pragma once
// The application's answers to the system: quit when the last window closes, and bring the main
// window back where and as large as the person left it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QApplication;
class QMainWindow;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // A moved or resized window is saved this long after it settles.
    static constexpr int kSaveDelayMs = 500;

    explicit AppDelegate(QApplication& app);
    // Restores the window's size and place from placementFile, and saves them there again each
    // time they settle, when the window closes and when the application quits: a program ended by
    // the system may never reach its quit.
    void restore(QMainWindow& window, const QString& placementFile);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save();

    QPointer<QMainWindow> m_window;
    QString m_placementFile;
    QTimer m_saveSoon;
};
