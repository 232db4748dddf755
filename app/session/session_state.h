#pragma once
// Everything the vault session knows: the account session, the keyring, the unlocked vault key,
// the decrypted items and the flags that say what the user may do next.

#include "core/json.h"
#include "crypto/sealed_box.h"
#include "crypto/secure_key.h"
#include "storage/vault_cache.h"

#include <QDateTime>
#include <QString>
#include <optional>

struct VaultSessionState {
    // Text inputs shown by the sign-in and unlock panel.
    QString emailField;
    QString loginPasswordField;
    QString vaultSecretField; // vault password, former vault password or recovery key
    QString codeField;        // authenticator or e-mailed code

    std::optional<QString> token; // session bearer token
    std::optional<QString> userId;
    bool useEmailCode = false;
    std::optional<Json> emailChallenge;
    std::optional<Json> approvalRequest; // a pending sign-in approval, as the server answered it
    BoxKeyPair approvalKeyPair;          // the one-off key pair the approval is sealed to
    bool deviceOperation = false;        // a device-access operation that may show a system prompt is running
    bool rememberedDevice = false;
    bool unlocksWithPinOnly = false; // no owner check on this device: it unlocks with its PIN
    bool needsMigration = false;
    std::optional<QString> recoveryBackup;
    std::optional<QString> pairingId; // a pending pairing request
    BoxKeyPair pairingKeyPair;        // the one-off key pair the pairing is sealed to
    Json deviceRequests = Json::array();
    std::optional<Json> keyring;
    SecureKey vaultKey;          // null while locked
    Json items = Json::array();  // decrypted personal items {"id", "revision", "deleted", "data"}
    quint64 itemsGeneration = 0; // raised whenever items are replaced, so views rebuild what they derive
    QString message;
    // Whether message tells of a failure; otherwise it informs (a code sent, a wait).
    bool messageIsFailure = false;
    bool busy = false;
    bool dialogOpen = false;
    int pendingSaves = 0;
    bool offline = false;
    bool recoveryMode = false;
    std::optional<VaultCache> cache; // offline copy store, made on first use
    std::optional<Json> cacheData;
    std::optional<QDateTime> syncedAt;
    quint64 lockEpoch = 0;

    bool hasVaultKey() const { return !vaultKey.isNull(); }
};
