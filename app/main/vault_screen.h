#pragma once
// The app's only screen and its controller: it owns the session, the unlocked vault key and the
// decrypted items, shows the sign-in and unlock panel or the workspace, locks on request, on
// inactivity and when the app is hidden, and runs user operations through run().

#include "crypto/vault_crypto.h"
#include "engine/binary_messenger.h"
#include "main/idle_timer.h"
#include "main/settings.h"
#include "main/vault_screen_state.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class ApiClient;
class DeviceAccess;
class EntryPanel;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;

class VaultScreen : public QWidget {
    Q_OBJECT
public:
    using Operation = std::function<QCoro::Task<void>()>;
    using Headers = QMap<QString, QString>;

    static constexpr std::chrono::seconds kIdlePeriod{300};

    // messenger reaches the shell's plug-ins; idleTimer defaults to a real timer.
    VaultScreen(const VaultCrypto& crypto, AppSettings settings, BinaryMessenger* messenger,
                std::unique_ptr<IdleTimer> idleTimer = {}, QWidget* parent = nullptr);
    ~VaultScreen() override;

    const VaultScreenState& state() const { return m_state; }
    const VaultCrypto& crypto() const { return m_crypto; }
    const AppSettings& settings() const { return m_settings; }
    BinaryMessenger* messenger() const { return m_messenger; }
    // The saved device access store (keychain item or PIN), made with the screen.
    DeviceAccess& device() const { return *m_device; }

    // Runs a user-started operation: busy while it runs, its failure turned into the message line.
    QCoro::Task<void> run(Operation operation);
    // Drops the vault key and everything decrypted; the session and keyring stay.
    void lock();
    // Restarts the inactivity period while a vault key is held.
    void touch();
    // Takes a freshly obtained vault key (every unlock path ends here) and shows the workspace.
    void openVault(SecureKey vaultKey);
    // The standard About dialog.
    void about();
    // Brackets an operation that may show a system prompt: hiding the app does not lock meanwhile,
    // and the end locks if the app was hidden by then.
    void beginDeviceOperation();
    void endDeviceOperation();

    // One JSON request to the server with the session's token.
    QCoro::Task<Json> api(QString path, QString method = QStringLiteral("GET"), std::optional<Json> body = {},
                          Headers extra = {});

    // A session the server granted (every sign-in path ends here): later requests carry its token.
    void acceptSession(QString token, QString userId);
    // The vault keyring read from the server or the offline copy (or none while the account has no vault).
    void acceptKeyring(std::optional<Json> keyring);

    // Rebuilds the items from the server's change log (or, offline, from the offline copy) and
    // rewrites the offline copy when online. requireCache: a failed copy write fails the sync.
    QCoro::Task<void> sync(bool requireCache = false);
    // Seals an entry record as the next revision of existing (or as a new item), stores it, then syncs.
    QCoro::Task<void> saveItem(Json data, std::optional<Json> existing, bool deleted);

    // The callbacks the workspace receives: a save counted in pendingSaves, and a sync; both redraw.
    using SaveCallback = std::function<QCoro::Task<void>(Json data, std::optional<Json> existing, bool deleted)>;
    using SyncCallback = std::function<QCoro::Task<void>()>;
    SaveCallback saveCallback();
    SyncCallback syncCallback();

    // The offline copy store, made on first use in the application-support folder.
    VaultCache& getCache();
    // Enters read-only offline mode from the offline copy, optionally only for a given account and key.
    void offlineEntry(std::optional<QString> expectedUid = {}, std::optional<QString> expectedKeyId = {});

signals:
    void redrawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> countedSave(Json data, std::optional<Json> existing, bool deleted);
    QCoro::Task<void> syncAndRedraw();
    void buildFrame();
    QToolButton* buildAccountMenu();
    void redraw();
    void closeDialogs();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onWindowStateChanged();
    bool applicationHidden() const;
    void lockUnlessDeviceOperation();
    QString offlineBannerText() const;
    void releaseKeys();
    QCoro::Task<void> reconnect();

    const VaultCrypto& m_crypto;
    AppSettings m_settings;
    QPointer<BinaryMessenger> m_messenger;
    std::unique_ptr<IdleTimer> m_idleTimer;
    VaultScreenState m_state;
    DeviceAccess* m_device = nullptr;
    ApiClient* m_api = nullptr;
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
    QLabel* m_footer = nullptr;
};
