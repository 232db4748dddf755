// Sharing data as the server hands it over, which it could forge: another account's identity
// record, its comparison code, and a grant of a collection key to this account. The input is
// {"owner": identity record, "collection": {"id", "key_version", "permission", "sealed_key",
// "signature"}}; this account is the member of the grant vector in tests/crypto/vectors.

#include "fuzz_input.h"

#include "core/failures.h"
#include "crypto/base64.h"
#include "crypto/sharing_crypto.h"

#include <cstdlib>
#include <sodium.h>

namespace {

SharingIdentity memberIdentity(const VaultCrypto& crypto) {
    SecretBytes bytes = fromBase64("//79/Pv6+fj39vX08/Lx8O/u7ezr6uno5+bl5OPi4eA=");
    const SecureKey vaultKey = crypto.secureCopy(bytes.span());
    return SharingCrypto(crypto).identity(vaultKey, QStringLiteral("1a2b3c4d-5e6f-4a8b-9c0d-e1f2a3b4c5d6"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool sodiumReady = sodium_init() >= 0;
    static const VaultCrypto crypto;
    static const SharingCrypto sharing(crypto);
    static const SharingIdentity me = memberIdentity(crypto);
    if (!sodiumReady) return 0;
    Json input;
    try {
        input = parseJson(inputText(data, size));
    } catch (const MessageFailure&) {
        return 0;
    }
    const Json& owner = jsonMember(input, "owner");
    try {
        SharingCrypto::checkIdentity(owner);
        if (SharingCrypto::fingerprint(owner).size() != 39) std::abort();
    } catch (const MessageFailure&) {
    }
    try {
        const SecureKey collectionKey = sharing.openGrant(me, owner, jsonMember(input, "collection"));
        if (collectionKey.isNull()) std::abort();
    } catch (const MessageFailure&) {
    } catch (const CryptoFailure&) {
    }
    return 0;
}
