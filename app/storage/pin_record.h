#pragma once
// The two keychain records of the PIN protection, as read back from the keychain (which anyone
// running as the user may have altered): the PIN record {"version": 1, "salt", "box"} and the
// attempt record {"count", "until"}.

#include "core/json.h"
#include "crypto/secret_bytes.h"
#include "crypto/secure_key.h"

#include <QString>
#include <QtGlobal>
#include <optional>

class VaultCrypto;

struct PinAttempts {
    qint64 count = 0;
    qint64 until = 0; // ms since the epoch before which no attempt is accepted
};

// The PIN record as a JSON object; "Proteção local incompatível." unless its version is 1.
Json readPinRecord(const QString& text);
// The 16 salt bytes of a PIN record; anything else means the record was damaged.
SecretBytes pinRecordSalt(const Json& record);

// The saved access record sealed under the PIN key, for the record's "box"; the plaintext is wiped.
Json sealPinBox(const VaultCrypto& crypto, const Json& savedAccess, const SecureKey& pinKey);
// The saved access record in the record's "box"; a CryptoFailure for a wrong PIN key.
Json openPinBox(const VaultCrypto& crypto, const Json& record, const SecureKey& pinKey);

// No record counts as no attempts; a damaged count reads as none.
PinAttempts readPinAttempts(const std::optional<QString>& text);
QString pinAttemptsText(const PinAttempts& attempts);
