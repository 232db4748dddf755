/*
 * Holds the state of one account session and moves it between signed out, locked and open. A user
 * operation goes through run(), which turns a thrown failure into the message line; inside it,
 * api() sends requests, acceptSession() and acceptKeyring() store what sign-in yields, and
 * openVault() takes the key and starts the idle period. Inactivity, hiding the app and an update
 * relaunch lead to lock(), which clears the open vault but leaves the token and keyring. Code
 * resuming from a co_await shares m_state with all of these, so it must check that the session
 * still exists and, before keeping a key, that lockEpoch has not moved.
 */
#include "session/vault_session.h"

#include "core/failures.h"
#include "crypto/secret_json.h"
#include "net/api_client.h"
#include "session/prompts.h"
#include "storage/device_access.h"

#include <algorithm>

namespace {

const QString kStillOffline = QStringLiteral("Sem conexão com o servidor. Seu cofre continua disponível offline.");

// The message line for a failed operation, chosen by the failure's kind.
QString runMessage(const Failure& failure) {
    if (dynamic_cast<const CryptoFailure*>(&failure))
        return QStringLiteral("Não foi possível abrir o cofre. Confira a chave de acesso.");
    if (dynamic_cast<const PlatformFailure*>(&failure))
        return QStringLiteral("O sistema não autorizou o acesso protegido. Confirme o bloqueio do dispositivo e "
                              "tente novamente.");
    if (dynamic_cast<const SessionExpired*>(&failure) || dynamic_cast<const StateFailure*>(&failure))
        return QStringLiteral(
            "Sua sessão precisa ser renovada. Use a senha de entrada e o autenticador para continuar.");
    return failure.text();
}

} // namespace

// The client is built from m_settings, not from the settings parameter, which has already been
// moved from. Its token callback reads m_state at call time, so a token stored later by
// acceptSession() is used without rebuilding the client.
VaultSession::VaultSession(const VaultCrypto& crypto, AppSettings settings, BinaryMessenger* messenger,
                           Prompts& prompts, std::unique_ptr<IdleTimer> idleTimer, QObject* parent)
    : QObject(parent)
    , m_crypto(crypto)
    , m_settings(std::move(settings))
    , m_prompts(prompts)
    , m_messenger(messenger)
    , m_idleTimer(idleTimer ? std::move(idleTimer) : std::make_unique<QtIdleTimer>())
    , m_api(new ApiClient(
          m_settings.apiBaseUrl, m_settings.extraCaFile, [this] { return m_state.token; }, ApiLimits{}, this)) {
    m_device = new DeviceAccess(
        m_crypto, messenger, m_settings.appIdentifier,
        [&prompts](PinQuestion question, PinCheck check) { return prompts.pin(question, std::move(check)); },
        systemWallClock, this);
}

// The device store is a child object, destroyed by QObject only after the members here are gone,
// so it is locked now. The timer is cancelled first so that no idle lock is left pending.
VaultSession::~VaultSession() {
    m_idleTimer->cancel();
    m_device->lock();
    m_state.vaultKey.release();
    m_state.approvalKeyPair.release();
    m_state.pairingKeyPair.release();
}

// The failure is kept in a local until the session is known to be alive, because the handlers run
// after a wait during which it may have been destroyed. The last handler catches everything else,
// so busy is cleared for a living session whatever the operation throws.
QCoro::Task<bool> VaultSession::run(Operation operation) {
    QPointer<VaultSession> self{this};
    m_state.busy = true;
    m_state.message.clear();
    m_state.messageIsFailure = false;
    emit changed();
    std::optional<QString> failure;
    try {
        co_await operation();
    } catch (const Failure& f) {
        failure = runMessage(f);
    } catch (const nlohmann::json::exception&) {
        // A JSON value of the wrong shape: the server's answers are the JSON the operations read.
        failure = invalidServerAnswerText();
    } catch (...) {
        failure = unexpectedFailureText();
    }
    // With the session gone there is no state left to write, and the answer is false even if the
    // operation itself succeeded.
    if (!self) co_return false;
    if (failure) {
        m_state.message = *failure;
        m_state.messageIsFailure = true;
    }
    m_state.busy = false;
    emit changed();
    co_return !failure;
}

QCoro::Task<void> VaultSession::reconnect() {
    if (m_state.hasVaultKey()) {
        QPointer<VaultSession> self{this};
        // Asked before anything closes: without a server in reach the open vault stays open.
        // Any answer at all, a refusal included, means the server is there.
        try {
            co_await api(QStringLiteral("/vault/keys"));
        } catch (const NetworkFailure&) {
            throw MessageFailure(kStillOffline);
        } catch (const TimeoutFailure&) {
            throw MessageFailure(kStillOffline);
        } catch (const Failure&) {
        }
        if (!self) co_return;
    }
    // Locking comes before deviceUnlock() because it raises lockEpoch: in the other order it would
    // discard the key just obtained.
    lock();
    if (m_state.rememberedDevice) {
        co_await deviceUnlock();
        co_return;
    }
    // Without a remembered device nothing here can reopen the vault, so the account data goes too
    // and the person signs in again.
    m_state.token.reset();
    m_state.userId.reset();
    m_state.keyring.reset();
    m_state.offline = false;
    emit changed();
}

void VaultSession::setEmailField(QString text) {
    m_state.emailField = std::move(text);
}

void VaultSession::setLoginPasswordField(QString text) {
    m_state.loginPasswordField = std::move(text);
}

void VaultSession::setCodeField(QString text) {
    m_state.codeField = std::move(text);
}

void VaultSession::setVaultSecretField(QString text) {
    m_state.vaultSecretField = std::move(text);
}

void VaultSession::setUseEmailCode(bool useEmailCode) {
    // A code asked for in the other mode is of no use in this one.
    m_state.useEmailCode = useEmailCode;
    m_state.emailChallenge.reset();
    m_state.codeField.clear();
    emit changed();
}

void VaultSession::setRecoveryMode(bool recoveryMode) {
    m_state.recoveryMode = recoveryMode;
    emit changed();
}

void VaultSession::setRememberedDevice(bool remembered) {
    m_state.rememberedDevice = remembered;
    emit changed();
}

// The epoch rises first, so an operation already waiting can tell that a lock came in between:
// unlock() that noted 4 finds 5 and drops its key. Views hear locked() while the items still
// exist, and close before the texts under them are wiped.
void VaultSession::lock() {
    ++m_state.lockEpoch;
    m_device->lock();
    emit locked();
    m_openDialogs = 0;
    m_state.dialogOpen = false;
    m_state.vaultKey.release();
    wipeTexts(m_state.items);
    m_state.items = Json::array();
    // Workspace compares this number with the one it indexed; without the step its index would go
    // on serving the entries from before the lock.
    ++m_state.itemsGeneration;
    m_state.message.clear();
    m_state.vaultSecretField.clear();
    m_state.recoveryBackup.reset();
    m_state.deviceRequests = Json::array();
    m_idleTimer->cancel();
    emit changed();
}

QCoro::Task<bool> VaultSession::prepareForUpdate() {
    // A refusal leaves the vault as it was; only a positive answer locks it.
    if (m_state.busy || m_state.deviceOperation || m_state.dialogOpen || m_state.pendingSaves > 0) co_return false;
    lock();
    co_return true;
}

void VaultSession::touch() {
    if (!m_state.hasVaultKey()) return;
    m_idleTimer->start(kIdlePeriod, [self = QPointer<VaultSession>(this)] {
        if (self) self->lock();
    });
}

void VaultSession::setDialogOpen(bool open) {
    // Counted: a PIN dialog can open over the devices dialog and close first.
    m_openDialogs = std::max(0, m_openDialogs + (open ? 1 : -1));
    // Only the first opening and the last closing are announced. With a PIN dialog over the
    // devices dialog the count goes 1, 2, 1, 0, and changed() is emitted at the first 1 and at 0.
    // A guard that ends after lock() has zeroed the count is held at 0 by the max.
    if (m_state.dialogOpen == (m_openDialogs > 0)) return;
    m_state.dialogOpen = m_openDialogs > 0;
    emit changed();
}

VaultSession::DialogShown::DialogShown(VaultSession& session)
    : m_session(&session) {
    session.setDialogOpen(true);
}

VaultSession::DialogShown::~DialogShown() {
    if (m_session) m_session->setDialogOpen(false);
}

void VaultSession::openVault(SecureKey vaultKey) {
    // The key must be in place before touch(), which does nothing while no key is held.
    m_state.vaultKey = std::move(vaultKey);
    touch();
    emit changed();
}

void VaultSession::setApplicationHidden(bool hidden) {
    // Recorded even during a device operation, since endDeviceOperation() decides by it: an app
    // back in view by then stays open, one still hidden locks.
    m_applicationHidden = hidden;
    // A system prompt of a device-access operation hides the app by design; that must not lock it.
    if (hidden && !m_state.deviceOperation) lock();
}

void VaultSession::beginDeviceOperation() {
    m_state.deviceOperation = true;
}

void VaultSession::endDeviceOperation() {
    m_state.deviceOperation = false;
    if (m_applicationHidden) lock();
}

QCoro::Task<Json> VaultSession::api(QString path, QString method, std::optional<Json> body, Headers extra) {
    // The client reads the token as the request starts and touches nothing of the session afterwards.
    return m_api->request(std::move(path), std::move(method), std::move(body), std::move(extra));
}

void VaultSession::acceptSession(QString token, QString userId) {
    m_state.token = std::move(token);
    m_state.userId = std::move(userId);
    m_state.offline = false;
    emit changed();
}

void VaultSession::acceptKeyring(std::optional<Json> keyring) {
    // A JSON null becomes an absent keyring, so that testing m_state.keyring is enough for
    // unlock() to choose between creating and opening a vault. The version is read before the
    // keyring is moved away.
    if (keyring && keyring->is_null()) keyring.reset();
    m_state.needsMigration = keyring && jsonIsInteger(jsonMember(*keyring, "version"), 1);
    m_state.keyring = std::move(keyring);
    emit changed();
}
