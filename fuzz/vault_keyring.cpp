// Keyrings and envelopes as a hostile server or a damaged offline copy may hold them: the
// keyring's derivation parameters, its recovery envelope opened with a recovery key, and any
// envelope opened under the label its own "key_id" gives. The recovery key is fixed so seeds can
// carry envelopes that open; unlocking with a password is left out, as its key derivation would
// take most of every run (its checks before the derivation are the same isVaultKdf and salt).

#include "fixed_key.h"
#include "fuzz_input.h"

#include "core/failures.h"
#include "crypto/vault_crypto.h"

#include <cstdlib>
#include <sodium.h>

namespace {

// The fixed key as a recovery key text.
const QString kRecoveryKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
const QString kUserId = QStringLiteral("8b1f2c4e-5d6a-4f70-9a1b-2c3d4e5f6a7b");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool sodiumReady = sodium_init() >= 0;
    static const VaultCrypto crypto;
    static const SecureKey key = fixedKey(crypto);
    if (!sodiumReady) return 0;
    Json keyring;
    try {
        keyring = parseJson(inputText(data, size));
    } catch (const MessageFailure&) {
        return 0;
    }
    (void)VaultCrypto::isVaultKdf(jsonMember(keyring, "kdf"));
    try {
        const SecureKey vaultKey = crypto.recover(kRecoveryKey, kUserId, keyring);
        if (vaultKey.isNull()) std::abort();
    } catch (const MessageFailure&) {
    } catch (const CryptoFailure&) {
    }
    // The input as an envelope in its own right, opened with the same key bytes.
    try {
        const QString label = QStringLiteral("fv:recovery:1:%1:%2").arg(kUserId, jsonText(keyring, "key_id"));
        (void)crypto.decrypt(keyring, key, label);
    } catch (const MessageFailure&) {
    } catch (const CryptoFailure&) {
    }
    return 0;
}
