#pragma once
// The app's only screen: it draws a VaultSession (the sign-in and unlock panel while no vault key
// is held, the workspace while one is), maps pointer presses and the application's lifecycle to the
// session, closes its dialogs when the session locks, and asks people things with real dialogs.

#include "core/idle_timer.h"
#include "core/settings.h"
#include "session/prompts.h"
#include "session/vault_session.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class BinaryMessenger;
class BrowserBridge;
class DesktopUpdates;
class EntryPanel;
class QDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class SecretClipboard;
class VaultWorkspace;

class VaultScreen : public QWidget, public Prompts {
    Q_OBJECT
public:
    // messenger reaches the shell's plug-ins; idleTimer defaults to a real timer.
    VaultScreen(const VaultCrypto& crypto, AppSettings settings, BinaryMessenger* messenger,
                std::unique_ptr<IdleTimer> idleTimer = {}, QWidget* parent = nullptr);
    ~VaultScreen() override;

    VaultSession& session() const { return *m_session; }

    // The standard About dialog.
    void about();
    // "Atalhos de teclado": the keys the app answers to.
    void showShortcuts();
    // The recovery backup dialog, while this device holds the backup of the vault it created.
    void showRecovery();
    // "Preferências", the settings of this device.
    void showPreferences();

    QCoro::Task<std::optional<QString>> pin(PinQuestion question, PinCheck check) override;
    QCoro::Task<std::optional<QString>> emailDestination(QList<EmailDestination> destinations) override;
    QCoro::Task<void> vaultPassword(PasswordSave save) override;
    QCoro::Task<void> devices(Json requests, Json trustedDevices, DeviceApproval approve,
                              DeviceSignOut signOut) override;
    QCoro::Task<bool> connectBrowser(QString name, QString code) override;
    QCoro::Task<std::optional<Json>> saveLogin(QString site, Json record) override;

    BrowserBridge& browserBridge() const { return *m_bridge; }
    // "Integração com o navegador".
    void showBrowserIntegration();

signals:
    void redrawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildFrame();
    QToolButton* buildAccountMenu();
    QPushButton* buildRecoveryCard();
    void redraw();
    void applySheet();
    void closeDialogs();
    // Shows a dialog that deletes itself on closing; the session knows it is open meanwhile.
    void showDialog(QDialog* dialog);
    void showUpdates();
    void noteApplicationState();
    bool applicationHidden() const;
    QString offlineBannerText() const;
    void placeWorkspace();
    // A browser asked for the app: the window comes to the front, to be unlocked.
    void comeToFront();

    VaultSession* m_session = nullptr;
    std::unique_ptr<DesktopUpdates> m_updates;
    // Serves paired browsers from the session while switched on; made after the session, gone before it.
    BrowserBridge* m_bridge = nullptr;
    // Takes every value the app copies; secrets leave the clipboard on lock.
    SecretClipboard* m_clipboard;
    QPointer<QWidget> m_watchedWindow;

    // Frame widgets, created once; redraw() makes them reflect the state.
    QPushButton* m_updatesButton = nullptr;
    QPushButton* m_aboutButton = nullptr;
    QPushButton* m_lockButton = nullptr;
    QToolButton* m_accountButton = nullptr;
    QMenu* m_accountMenu = nullptr;
    QWidget* m_column = nullptr;
    QLabel* m_messageLine = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_offlineBanner = nullptr;
    QLabel* m_offlineText = nullptr;
    QPushButton* m_connectButton = nullptr;
    QPushButton* m_recoveryCard = nullptr;
    QScrollArea* m_panelScroll = nullptr;
    EntryPanel* m_panel = nullptr;
    QWidget* m_workspaceArea = nullptr;
    // The workspace of the open vault, made anew for each account and offline state.
    VaultWorkspace* m_workspace = nullptr;
    std::optional<std::pair<QString, bool>> m_workspaceIdentity;
    QLabel* m_footer = nullptr;
};
