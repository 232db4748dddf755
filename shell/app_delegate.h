#pragma once
// The application's answers to the system: quit when the last window closes, and bring the main
// window back where and as large as the person left it.

#include <QObject>

class QApplication;
class QMainWindow;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QApplication& app);
    // Restores the window's size and place, and saves them again when it closes.
    void restore(QMainWindow& window);
};
