#pragma once
// The main window: hosts App through the view controller, registers the platform plug-ins and
// creates the updater bridge, which lives as long as the window.

#include <QMainWindow>
#include <memory>

namespace Ui {
class MainWindow;
}
class DesktopUpdater;
class ViewController;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ViewController* viewController() const { return m_viewController; }
    DesktopUpdater* desktopUpdater() const { return m_desktopUpdater; }

private:
    std::unique_ptr<Ui::MainWindow> m_ui;
    ViewController* m_viewController = nullptr;
    DesktopUpdater* m_desktopUpdater = nullptr;
};
