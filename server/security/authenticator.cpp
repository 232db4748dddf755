/*
 * Checks time-based sign-in codes against a shared secret. decodeAuthenticatorSecret turns the
 * typed secret into key bytes; authenticatorStep computes the codes of neighbouring steps with
 * codeForStep and reports which step matched. Nothing is stored here, so refusing a replay rests
 * on the caller passing the last accepted step as lastUsedStep.
 */
#include "security/authenticator.h"

#include <array>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

namespace {

constexpr std::int64_t kStepSeconds = 30;
constexpr std::size_t kMinSecretBytes = 10;

std::array<char, 6> codeForStep(const Bytes& secret, std::int64_t step) {
    std::array<unsigned char, 8> counter{};
    // The step is hashed as 8 bytes, most significant first: step 258 ends in 01 02.
    for (int i = 7; i >= 0; --i) {
        counter[static_cast<std::size_t>(i)] = static_cast<unsigned char>(step & 0xff);
        step >>= 8;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), counter.data(), counter.size(), digest.data(),
         &length);
    // The low 4 bits of the last digest byte choose where 4 bytes are read, at most up to index 15
    // + 3 = 18 of SHA-1's 20 bytes. The 0x7f mask keeps the number below 2^31.
    const unsigned offset = digest[length - 1] & 0x0f;
    const std::uint32_t binary = (static_cast<std::uint32_t>(digest[offset] & 0x7f) << 24) |
                                 (static_cast<std::uint32_t>(digest[offset + 1]) << 16) |
                                 (static_cast<std::uint32_t>(digest[offset + 2]) << 8) |
                                 static_cast<std::uint32_t>(digest[offset + 3]);
    std::uint32_t value = binary % 1'000'000;
    std::array<char, 6> code{};
    // Filled from the right so that leading zeros stay: 1234005678 leaves 5678, which gives
    // "005678".
    for (int i = 5; i >= 0; --i) {
        code[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    sodium_memzero(digest.data(), digest.size());
    return code;
}

} // namespace

std::optional<Bytes> decodeAuthenticatorSecret(std::string_view base32) {
    Bytes bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char raw : base32) {
        if (raw == ' ' || raw == '=') continue;
        const char c = (raw >= 'a' && raw <= 'z') ? static_cast<char>(raw - 'a' + 'A') : raw;
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= '2' && c <= '7')
            value = c - '2' + 26;
        else
            return std::nullopt;
        // A byte leaves once 8 bits are waiting: "MZ" is 12 and 25, so buffer holds 409 in 10
        // bits, and 409 >> 2 gives 102. Fewer than 8 bits left at the end are dropped.
        buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<unsigned char>((buffer >> bits) & 0xff));
        }
    }
    if (bytes.size() < kMinSecretBytes) return std::nullopt;
    return bytes;
}

std::optional<std::int64_t> authenticatorStep(const Bytes& secret, std::string_view code, std::int64_t unixSeconds,
                                              std::int64_t lastUsedStep) {
    if (code.size() != 6) return std::nullopt;
    // At 95 seconds step is 3 and the candidates are 2, 3 and 4; with lastUsedStep 3, only 4 can
    // match.
    const std::int64_t step = unixSeconds / kStepSeconds;
    std::optional<std::int64_t> matched;
    // Every candidate is compared, so the time taken does not tell which step matched.
    for (std::int64_t candidate = step - 1; candidate <= step + 1; ++candidate) {
        const auto expected = codeForStep(secret, candidate);
        // The comparison comes first in the condition so that it also runs for steps already used.
        if (sodium_memcmp(expected.data(), code.data(), expected.size()) == 0 && candidate > lastUsedStep)
            matched = candidate;
    }
    return matched;
}
