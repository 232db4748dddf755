#pragma once
// The saved access record of this device as the session builds and reads it:
// {"version", "uid", "email", "token", "ring", "root", "recovery"}, members in that order.

#include "core/json.h"
#include "crypto/secure_key.h"

#include <QString>
#include <optional>

class VaultCrypto;

struct SavedAccess {
    QString userId;
    QString email;
    QString token;
    std::optional<Json> keyring;
    const SecureKey* vaultKey = nullptr; // none: the record holds no key
    std::optional<QString> recoveryBackup;

    Json record() const;
};

// Overwrites the vault key text of a record read from the device store when the scope ends, on
// every path.
class SavedKeyWipe {
public:
    explicit SavedKeyWipe(std::optional<Json>& record)
        : m_record(record) {}
    ~SavedKeyWipe();
    SavedKeyWipe(const SavedKeyWipe&) = delete;
    SavedKeyWipe& operator=(const SavedKeyWipe&) = delete;

private:
    std::optional<Json>& m_record;
};

// Whether the record holds a vault key ("root" is not null).
bool hasSavedVaultKey(const Json& record);
// The record's vault key in guarded memory; "Chave local inválida." unless "root" is Base64 of
// exactly 32 bytes. The decoded bytes are wiped.
SecureKey savedVaultKey(const VaultCrypto& crypto, const Json& record);
// The "key_id" of the record's keyring (null when it has none).
const Json& savedKeyId(const Json& record);
// The record's recovery backup text, when it holds one.
std::optional<QString> savedRecoveryBackup(const Json& record);
