#pragma once
// The main window: hosts App through the view controller and registers the platform plug-ins.

#include <QMainWindow>
#include <memory>

namespace Ui {
class MainWindow;
}
class ViewController;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ViewController* viewController() const { return m_viewController; }

private:
    std::unique_ptr<Ui::MainWindow> m_ui;
    ViewController* m_viewController = nullptr;
};
