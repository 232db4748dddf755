#pragma once
// The application model: it owns the account session, the unlocked vault key and the decrypted
// items, runs user operations through run(), and locks on request and on inactivity. It has no
// widgets; VaultScreen draws it on changed() and asks people things through Prompts.

#include "core/idle_timer.h"
#include "core/settings.h"
#include "crypto/vault_crypto.h"
#include "engine/binary_messenger.h"
#include "session/session_state.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class ApiClient;
class DeviceAccess;
class Prompts;
class ReceivedVaultKey;
class TrustKey;

class VaultSession : public QObject {
    Q_OBJECT
public:
    using Operation = std::function<QCoro::Task<void>()>;
    using Headers = QMap<QString, QString>;

    static constexpr std::chrono::seconds kIdlePeriod{300};

    // messenger reaches the shell's plug-ins; prompts must outlive the session; idleTimer defaults
    // to a real timer.
    VaultSession(const VaultCrypto& crypto, AppSettings settings, BinaryMessenger* messenger, Prompts& prompts,
                 std::unique_ptr<IdleTimer> idleTimer = {}, QObject* parent = nullptr);
    ~VaultSession() override;

    const VaultSessionState& state() const { return m_state; }
    const VaultCrypto& crypto() const { return m_crypto; }
    const AppSettings& settings() const { return m_settings; }
    BinaryMessenger* messenger() const { return m_messenger; }
    // The saved device access store (keychain item or PIN), made with the session.
    DeviceAccess& device() const { return *m_device; }

    // Runs a user-started operation: busy while it runs, its failure turned into the message line.
    // The result says whether it succeeded.
    QCoro::Task<bool> run(Operation operation);
    // Drops the vault key and everything decrypted; the session and keyring stay.
    void lock();
    // Restarts the inactivity period while a vault key is held.
    void touch();
    // A dialog of the app opened or closed (an update relaunch waits for every one to close).
    void setDialogOpen(bool open);
    // Holds dialogOpen set while a dialog that waits for the person shows: an update waits for it
    // to close (the busy flag alone drops while the dialog still shows, as soon as an action inside
    // it ends), and the progress bar does not run behind it. A guard, so that the dialog's task is
    // awaited directly and never passed as a temporary into another coroutine call inside co_await.
    class DialogShown {
    public:
        explicit DialogShown(VaultSession& session);
        ~DialogShown();
        DialogShown(const DialogShown&) = delete;
        DialogShown& operator=(const DialogShown&) = delete;

    private:
        QPointer<VaultSession> m_session;
    };
    // "Cancelar solicitação": forgets a pending sign-in approval request and releases its key pair;
    // the server is not told.
    void cancelApprovalRequest();
    // Takes a freshly obtained vault key (every unlock path ends here).
    void openVault(SecureKey vaultKey);
    // Whether the application is hidden, minimised or suspended: becoming hidden locks, except
    // during a device operation.
    void setApplicationHidden(bool hidden);
    // Brackets an operation that may show a system prompt: hiding the app does not lock meanwhile,
    // and the end locks if the app was hidden by then.
    void beginDeviceOperation();
    void endDeviceOperation();
    // The answer to the shell before it relaunches into an update: false while an operation, a
    // device prompt, a dialog or a save is in progress; otherwise the vault locks and the answer is true.
    QCoro::Task<bool> prepareForUpdate();
    // "Conectar": leaves offline mode, through the saved access when this device is remembered,
    // else back to the sign-in form. With no server in reach, an open vault stays open offline.
    QCoro::Task<void> reconnect();

    // The panel's text inputs and choices. Texts are kept as typed; choices redraw.
    void setEmailField(QString text);
    void setLoginPasswordField(QString text);
    void setCodeField(QString text);
    void setVaultSecretField(QString text);
    void setUseEmailCode(bool useEmailCode);
    void setRecoveryMode(bool recoveryMode);
    void setRememberedDevice(bool remembered);

    // The name this device gives itself when it signs in.
    static const QString& deviceName();
    // Start-up: pre-fills the e-mail from the device marker and remembers the device. Once.
    void loadSavedState();
    // Learns whether this device unlocks with its PIN alone, for the texts that say how to unlock.
    QCoro::Task<void> learnHowThisDeviceUnlocks();
    // The device marker file: this device has signed in before (no secret in it).
    QString deviceMarker() const;

    // Sign-in with the login password and a code; in e-mail mode without a pending code, asks for one.
    QCoro::Task<void> login();
    // Asks for a sign-in code by e-mail, letting the person choose where when there is a choice.
    QCoro::Task<void> sendEmailCode();
    // Takes a sign-in answer {"token", "user": {"id"}}: reads the keyring, reuses a saved vault key
    // of the same account, trusts the device and opens the vault when a key is held.
    QCoro::Task<void> acceptLogin(Json answer);
    // Whether saving the device's access first makes its session trusted, proving the vault key
    // (Later: only while the server has no vault to prove it against yet).
    enum class DeviceTrust { Prove, Later };
    // Trusts this device when a vault key is held, and saves its access; key and keyring default
    // to the session's own. key must stay alive until the task ends.
    QCoro::Task<void> saveDevice(const SecureKey* key = nullptr, std::optional<Json> keyring = {},
                                 DeviceTrust trust = DeviceTrust::Prove);
    // Opens the vault with the vault password or recovery key, or creates it when the account has none.
    QCoro::Task<void> unlock();
    // "Sair da conta": ends the session on the server, forgets the saved access and signs out.
    QCoro::Task<void> logout();
    // Opens the vault from this device's saved access; the offline copy when the server is
    // unreachable, and only the offline copy with localOnly.
    QCoro::Task<void> deviceUnlock(bool localOnly = false);
    // "Abrir cofre offline": the offline copy, through the saved access when there is one.
    QCoro::Task<void> openOffline();

    // One JSON request to the server with the session's token.
    QCoro::Task<Json> api(QString path, QString method = QStringLiteral("GET"), std::optional<Json> body = {},
                          Headers extra = {});

    // A session the server granted (every sign-in path ends here): later requests carry its token.
    void acceptSession(QString token, QString userId);
    // The vault keyring read from the server or the offline copy (or none while the account has no vault).
    void acceptKeyring(std::optional<Json> keyring);

    // Creates the account's vault on the server from keyring, with the trust key of vaultKey
    // (read before the first wait).
    QCoro::Task<void> initializeVault(Json keyring, const SecureKey& vaultKey);

    // Rebuilds the items from the server's change log (or, offline, from the offline copy) and
    // rewrites the offline copy when online. requireCache: a failed copy write fails the sync.
    QCoro::Task<void> sync(bool requireCache = false);
    // Seals an entry record as the next revision of existing (or as a new item), stores it, then syncs.
    QCoro::Task<void> saveItem(Json data, std::optional<Json> existing, bool deleted);

    // The callbacks the workspace receives: a save counted in pendingSaves, and a sync.
    using SaveCallback = std::function<QCoro::Task<void>(Json data, std::optional<Json> existing, bool deleted)>;
    using SyncCallback = std::function<QCoro::Task<void>()>;
    SaveCallback saveCallback();
    SyncCallback syncCallback();

    // The offline copy store, made on first use in the application-support folder.
    VaultCache& getCache();
    // Enters read-only offline mode from the offline copy, optionally only for a given account and key.
    void offlineEntry(std::optional<QString> expectedUid = {}, std::optional<QString> expectedKeyId = {});

    // "Senha do cofre e recuperação": on a remembered device with the vault open, opens the vault
    // password dialog, whose save runs changeVaultPasswordTo.
    QCoro::Task<void> changeVaultPassword();
    // Wraps the vault key saved on this device under newPassword (the old one is not needed),
    // replaces the server's keyring from the revision read, then updates the saved access and the
    // offline copy. The result says what was updated.
    QCoro::Task<QString> changeVaultPasswordTo(QString newPassword);

    // "Autorizar por outro aparelho" in the sign-in form: asks a trusted device of the account to
    // approve this sign-in; with a request pending, checks it, and once approved signs in and opens
    // the vault with the key that device sealed to this one.
    QCoro::Task<void> loginByDevice();
    // Signed in without the vault key: asks a device that holds it to hand it over (a pending
    // request is checked instead).
    QCoro::Task<void> startPairing();
    // Checks the pending pairing; once approved, opens the vault with the key received.
    QCoro::Task<void> receivePairing();
    // "Dispositivos": the requests of new devices waiting for this account, shown to approve, and
    // the account's trusted devices, to sign out one that was lost.
    QCoro::Task<void> devices();
    // The account's trusted devices as the server lists them, checked, the most recently seen first.
    QCoro::Task<Json> trustedDevices();
    // "Desconectar": ends the sessions of another trusted device of the account; that device finds
    // itself signed out at its next request.
    QCoro::Task<void> signOutDevice(QString deviceId);
    // "Autorizar" on a request of the devices dialog: seals the vault key to the requesting device
    // (nothing for a partner sign-in) and approves the request.
    QCoro::Task<void> approveDevice(Json request);

    // Asks the server to mail the account's addresses a link that sets a new sign-in password.
    QCoro::Task<void> requestAccountRecovery(QString email);
    // Opens the website's account creation page in the system browser.
    QCoro::Task<void> openSignUpPage();
    // Opens an entry's site in the system browser; only a web address (http or https) opens.
    QCoro::Task<void> openSite(QString address);

signals:
    // Any part of the state changed; views redraw.
    void changed();
    // The vault locked: views close what they showed of it.
    void locked();

private:
    // One page of the personal change log: its changes, and the cursor of the next page when the
    // server has more.
    struct ChangePage {
        Json changes;
        std::optional<qint64> next;
    };
    QCoro::Task<ChangePage> changePage(qint64 cursor);
    // The check of a pending sign-in approval, from noting the lock epoch to opening the vault.
    QCoro::Task<void> receiveApproval();
    // Keeps a vault key another device handed over, once it names this account, request and
    // keyring and opens the vault's items, and saves it with this device's access. False when a
    // lock came in between and the key was released instead.
    QCoro::Task<bool> keepReceivedKey(ReceivedVaultKey& received, QString requestId, QString mismatchText,
                                      quint64 lockEpoch);
    // Opens a sealed item of the change log with key: a key that opens none of them is refused.
    // The server knows every value the payload is checked against, so only this shows the key is
    // the vault's own.
    QCoro::Task<void> proveReceivedKey(const SecureKey& key);
    QCoro::Task<bool> runApproval(Json request);
    QCoro::Task<bool> runDeviceSignOut(QString deviceId);
    // Signs the server's one-use nonce with the vault's trust key (registering the key first when
    // the vault has none) and returns the trusted device's token.
    QCoro::Task<QString> proveTrust(const TrustKey& trustKey);

    // The steps of deviceUnlock between noting the lock epoch and ending the device operation.
    QCoro::Task<void> openFromSavedAccess(bool localOnly, quint64 lockEpoch);
    QCoro::Task<void> countedSave(Json data, std::optional<Json> existing, bool deleted);
    QCoro::Task<void> syncAndNotify();

    const VaultCrypto& m_crypto;
    AppSettings m_settings;
    Prompts& m_prompts;
    QPointer<BinaryMessenger> m_messenger;
    std::unique_ptr<IdleTimer> m_idleTimer;
    VaultSessionState m_state;
    bool m_applicationHidden = false;
    int m_openDialogs = 0;
    DeviceAccess* m_device = nullptr;
    ApiClient* m_api = nullptr;
};
