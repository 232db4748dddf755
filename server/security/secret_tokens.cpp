/*
 * Makes random secrets and the unkeyed hashes they are matched by, all through libsodium.
 */
#include "security/secret_tokens.h"

#include <array>
#include <sodium.h>

std::string newSecretToken() {
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    auto token = encodeBase64Url(bytes);
    sodium_memzero(bytes.data(), bytes.size());
    return token;
}

std::string newNumericCode() {
    std::string code = std::to_string(randombytes_uniform(1'000'000));
    // The number is at most 999999, so the padding length is never negative: 42 becomes "000042".
    return std::string(6 - code.size(), '0') + code;
}

Bytes secretHash(std::string_view secret) {
    Bytes hash(crypto_generichash_BYTES);
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                       nullptr, 0);
    return hash;
}

bool sameHash(const Bytes& a, const Bytes& b) {
    // Sizes are compared first because sodium_memcmp reads a.size() bytes from both.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}
