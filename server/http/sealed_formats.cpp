/*
 * Checks the shape of sealed values before they are stored, without any key and so without judging
 * what is inside. The public functions combine the small helpers above them, checking the set of
 * keys first and the values after. A wrong type, a missing or extra key or bad base64 gives false
 * rather than an exception, and the caller chooses the refusal.
 */
#include "http/sealed_formats.h"

#include "core/base64.h"
#include "core/identifiers.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace {

constexpr std::size_t kNonceBytes = 24;
constexpr std::size_t kMinCiphertextBytes = 16;
constexpr std::size_t kMaxCiphertextBytes = 1024 * 1024;
constexpr std::size_t kSaltBytes = 16;
// A sealed box adds 48 bytes to the grant content, a JSON text of a few hundred bytes.
constexpr std::size_t kMinSealedKeyBytes = 48;
constexpr std::size_t kMaxSealedKeyBytes = 4096;
constexpr std::size_t kSignatureBytes = 64;

// With distinct keys, an equal count plus the presence of each one rules out extras. Callers put
// this first in their && chains, because indexing a const Json by a missing key is undefined.
bool hasExactly(const Json& value, std::initializer_list<std::string_view> keys) {
    if (!value.is_object() || value.size() != keys.size()) return false;
    return std::all_of(keys.begin(), keys.end(), [&value](std::string_view key) { return value.contains(key); });
}

bool base64Within(const Json& value, std::size_t minBytes, std::size_t maxBytes) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    // Refuses overlong text before decoding it. For 16 bytes the limit is (16 + 2) / 3 * 4 = 24
    // characters, which can still decode to 18 bytes, so the decoded size is checked as well.
    if (text.size() > (maxBytes + 2) / 3 * 4) return false;
    const auto bytes = decodeBase64(text);
    return bytes && bytes->size() >= minBytes && bytes->size() <= maxBytes;
}

bool isIntegerEqual(const Json& value, std::int64_t expected) {
    return value.is_number_integer() && value.get<std::int64_t>() == expected;
}

bool isKdf(const Json& value) {
    return hasExactly(value, {"algorithm", "ops", "memory"}) && value["algorithm"] == "argon2id13" &&
           isIntegerEqual(value["ops"], 3) && isIntegerEqual(value["memory"], 67108864);
}

} // namespace

bool isEnvelope(const Json& value) {
    return hasExactly(value, {"version", "algorithm", "nonce", "ciphertext"}) && isIntegerEqual(value["version"], 1) &&
           value["algorithm"] == "xchacha20poly1305" && base64Within(value["nonce"], kNonceBytes, kNonceBytes) &&
           base64Within(value["ciphertext"], kMinCiphertextBytes, kMaxCiphertextBytes);
}

bool isKeyring(const Json& value) {
    if (!value.is_object() || !value.contains("version")) return false;
    // A missing "key_id" becomes a null Json, which fails the string test below.
    const auto& keyId = value.contains("key_id") ? value["key_id"] : Json();
    if (!keyId.is_string() || !isIdentifier(keyId.get_ref<const std::string&>())) return false;
    if (isIntegerEqual(value["version"], 2))
        return hasExactly(value, {"version", "key_id", "recovery"}) && isEnvelope(value["recovery"]);
    if (isIntegerEqual(value["version"], 1))
        return hasExactly(value, {"version", "key_id", "kdf", "salt", "wrapped", "recovery"}) && isKdf(value["kdf"]) &&
               base64Within(value["salt"], kSaltBytes, kSaltBytes) && isEnvelope(value["wrapped"]) &&
               isEnvelope(value["recovery"]);
    return false;
}

bool isGrant(const Json& value) {
    return hasExactly(value, {"sealed_key", "signature"}) &&
           base64Within(value["sealed_key"], kMinSealedKeyBytes, kMaxSealedKeyBytes) &&
           base64Within(value["signature"], kSignatureBytes, kSignatureBytes);
}
