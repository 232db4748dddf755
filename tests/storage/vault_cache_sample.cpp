/*
 * Builds cache documents in memory from their arguments alone: no clock or random source is read,
 * so equal arguments give equal documents in each process that asks. Nonces, salt and ciphertexts
 * are one repeated byte in Base64, with the right form and length but sealed by no key, so they
 * suit checks of shape and not decryption.
 */
#include "vault_cache_sample.h"

#include <QString>
#include <sodium.h>
#include <vector>

std::string sampleBase64(std::size_t bytes, unsigned char fill) {
    const std::vector<unsigned char> data(bytes, fill);
    // The length macro counts the terminating zero: 16 bytes need 24 characters, so 25 are
    // reserved and the last is dropped below.
    std::string text(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data.data(), data.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back(); // the terminator
    return text;
}

Json sampleEnvelope(std::size_t ciphertextBytes) {
    return {{"version", 1},
            {"algorithm", "xchacha20poly1305"},
            {"nonce", sampleBase64(24)},
            {"ciphertext", sampleBase64(ciphertextBytes)}};
}

std::string sampleItemId(std::size_t n) {
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 16, QLatin1Char('0')).toStdString();
}

Json sampleCacheDocument(std::size_t itemCount, std::size_t ciphertextBytes) {
    Json items = Json::array();
    for (std::size_t n = 0; n < itemCount; ++n) {
        // Revisions run 1, 2, 3, 1 and so on; items 0, 5, 10 are marked deleted.
        items.push_back({{"id", sampleItemId(n)},
                         {"revision", 1 + n % 3},
                         {"key_id", kSampleKeyId},
                         {"envelope", sampleEnvelope(ciphertextBytes)},
                         {"deleted", n % 5 == 0}});
    }
    return {{"format", "ferrovane.cache.v1"},
            {"user_id", kSampleUserId},
            {"keyring",
             {{"version", 1},
              {"key_id", kSampleKeyId},
              {"kdf", {{"algorithm", "argon2id13"}, {"ops", 3}, {"memory", 67108864}}},
              {"salt", sampleBase64(16)},
              {"wrapped", sampleEnvelope(48)},
              {"recovery", sampleEnvelope(48)}}},
            {"items", std::move(items)},
            {"synced_at", "2026-03-01T12:30:00.000Z"}};
}
