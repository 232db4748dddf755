/*
 * Converts between bytes and Base64 text through libsodium; the two encoders share one helper and
 * differ only in the variant they pass.
 */
#include "core/base64.h"

#include <sodium.h>

namespace {
std::string encode(std::span<const unsigned char> bytes, int variant) {
    std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
    text.resize(text.size() - 1); // the terminator libsodium counts in
    return text;
}
} // namespace

std::string encodeBase64(std::span<const unsigned char> bytes) {
    return encode(bytes, sodium_base64_VARIANT_ORIGINAL);
}

std::string encodeBase64Url(std::span<const unsigned char> bytes) {
    return encode(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

std::optional<Bytes> decodeBase64(std::string_view text) {
    // Four characters carry three bytes, and the extra 3 cover a division that rounds down: 44
    // characters reserve 36 bytes for a 32-byte value.
    Bytes bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium may stop at a foreign character and still report success, so
    // end must also have reached the end of the text.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}
