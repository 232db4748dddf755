// What the keychain hands back, which any program running as the user may have altered: the PIN
// record and its sealed saved access, the attempt record, and a saved access record read as it
// stands. The first byte chooses which; the rest is the record's text. The PIN key is fixed (key
// derivation would take most of every run), so seeds can carry boxes that open.

#include "fixed_key.h"
#include "fuzz_input.h"

#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "session/saved_access.h"
#include "storage/pin_record.h"

#include <cstdlib>
#include <sodium.h>

namespace {

void readSavedAccess(const VaultCrypto& crypto, Json record) {
    std::optional<Json> held = std::move(record);
    const SavedKeyWipe wipe(held);
    if (hasSavedVaultKey(*held)) {
        try {
            const SecureKey key = savedVaultKey(crypto, *held);
            if (key.isNull()) std::abort();
        } catch (const MessageFailure&) {
        }
    }
    (void)savedKeyId(*held);
    (void)savedRecoveryBackup(*held);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool sodiumReady = sodium_init() >= 0;
    static const VaultCrypto crypto;
    static const SecureKey key = fixedKey(crypto);
    if (!sodiumReady || size == 0) return 0;
    const std::string_view text = inputText(data + 1, size - 1);
    const QString record = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    try {
        switch (data[0] % 3) {
        case 0: {
            const Json pinRecord = readPinRecord(record);
            if (pinRecordSalt(pinRecord).size() != VaultCrypto::kSaltBytes) std::abort();
            readSavedAccess(crypto, openPinBox(crypto, pinRecord, key));
            break;
        }
        case 1: {
            const PinAttempts attempts = readPinAttempts(record);
            if (attempts.count < 0) std::abort();
            break;
        }
        default:
            readSavedAccess(crypto, parseJsonObject(text));
        }
    } catch (const MessageFailure&) {
    } catch (const CryptoFailure&) {
    }
    return 0;
}
