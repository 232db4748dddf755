/*
 * Builds the main window in an order that matters: the interface first, then the view controller
 * as its centre, the plug-ins, the start, and last the updater bridge, which talks over the
 * controller's messenger. A failed start doesn't stop the construction; its error text is shown in
 * the window.
 */
#include "shell/main_window.h"

#include "core/settings.h"
#include "engine/view_controller.h"
#include "shell/desktop_updater.h"
#include "shell/plugin_registration.h"
#include "shell/updater/relaunch.h"
#include "shell/updater/updater.h"
#include "ui_main_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainWindow>()) {
    m_ui->setupUi(this);
    // Installing the content must not resize the window the interface file (or the restored state) gave.
    const QRect frame = geometry();
    m_viewController = new ViewController(this);
    setCentralWidget(m_viewController);
    setGeometry(frame);
    // Comes before start, so that what it launches finds the plug-ins already registered.
    registerPlugins(m_viewController->registry());
    if (!m_viewController->start(QCoreApplication::applicationDirPath())) {
        auto* failure = new QLabel(m_viewController->errorString(), m_viewController);
        failure->setObjectName(QStringLiteral("startFailure"));
        failure->setAlignment(Qt::AlignCenter);
        // The central widget is the view controller itself, so it must have a layout by now, even
        // after a failed start.
        centralWidget()->layout()->addWidget(failure);
    }
    const AppSettings settings = AppSettings::forThisBuild();
    const QString programFolder = QCoreApplication::applicationDirPath();
    auto updater = std::make_unique<Updater>(Updater::configFor(settings, programFolder),
                                             std::make_unique<UpdateSettings>(), relaunch::request);
    // The empty timer argument makes the bridge create its own QtIdleTimer, and this window, as
    // parent, deletes the bridge.
    m_desktopUpdater = new DesktopUpdater(&m_viewController->messenger(), settings.appIdentifier, std::move(updater),
                                          BundleInfo::read(programFolder), {}, this);
}

// Defined here because deleting m_ui needs the complete Ui::MainWindow, which the header only
// declares.
MainWindow::~MainWindow() = default;
