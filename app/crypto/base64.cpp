#include "crypto/base64.h"

#include "core/failures.h"

#include <array>
#include <cstdint>
#include <sodium.h>

SecretBytes toSecretBase64(std::span<const unsigned char> bytes) {
    const std::size_t length = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    SecretBytes out(length);
    sodium_bin2base64(reinterpret_cast<char*>(out.data()), length, bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(length - 1); // drop the terminator
    return out;
}

QString toBase64(std::span<const unsigned char> bytes) {
    const SecretBytes text = toSecretBase64(bytes);
    return QString::fromLatin1(text.text().data(), static_cast<qsizetype>(text.size()));
}

SecretBytes fromBase64(std::string_view text) {
    SecretBytes out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        throw MessageFailure(QStringLiteral("Base64 inválido."));
    out.resize(length);
    return out;
}

namespace {

constexpr unsigned char kNotADigit = 0xFF;
constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of every standard Base64 digit; kNotADigit for every other byte.
constexpr std::array<unsigned char, 256> kDigitValues = [] {
    std::array<unsigned char, 256> values{};
    values.fill(kNotADigit);
    for (unsigned char value = 0; value < 64; ++value)
        values[static_cast<unsigned char>(kDigits[value])] = value;
    return values;
}();

// 1 for a byte that is not a standard Base64 digit. Ranges are compared rather than a table
// looked up, which the compiler cannot do for many bytes at once.
unsigned char outsideDigits(unsigned char byte) {
    const bool digit = (static_cast<unsigned char>(byte - 'A') < 26) | (static_cast<unsigned char>(byte - 'a') < 26) |
                       (static_cast<unsigned char>(byte - '0') < 10) | (byte == '+') | (byte == '/');
    return static_cast<unsigned char>(!digit);
}

std::size_t paddingOf(std::string_view text) {
    return text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
}

} // namespace

std::optional<std::size_t> base64DecodedSize(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    const std::size_t padding = paddingOf(text);
    const std::size_t digits = text.size() - padding;
    // Without an early exit, and in blocks of a fixed length, so that the compiler checks a whole
    // vector of bytes at once: the offline copy checks megabytes of Base64.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    constexpr std::size_t kBlock = 64;
    unsigned char outside = 0;
    std::size_t i = 0;
    for (; i + kBlock <= digits; i += kBlock)
        for (std::size_t j = 0; j < kBlock; ++j)
            outside |= outsideDigits(bytes[i + j]);
    for (; i < digits; ++i)
        outside |= outsideDigits(bytes[i]);
    if (outside != 0) return std::nullopt;
    // The bits of the last digit past the data must be zero, as there is one text for each value.
    if (padding > 0 && (kDigitValues[bytes[digits - 1]] & (padding == 2 ? 0x0F : 0x03)) != 0) return std::nullopt;
    return text.size() / 4 * 3 - padding;
}

std::vector<unsigned char> fromPublicBase64(std::string_view text) {
    const std::optional<std::size_t> size = base64DecodedSize(text);
    if (!size) throw MessageFailure(QStringLiteral("Base64 inválido."));
    std::vector<unsigned char> out(*size);
    const auto* digits = reinterpret_cast<const unsigned char*>(text.data());
    const auto value = [&](std::size_t i) { return static_cast<std::uint32_t>(kDigitValues[digits[i]]); };
    std::size_t written = 0;
    std::size_t read = 0;
    for (; written + 3 <= out.size(); written += 3, read += 4) {
        const std::uint32_t bits = value(read) << 18 | value(read + 1) << 12 | value(read + 2) << 6 | value(read + 3);
        out[written] = static_cast<unsigned char>(bits >> 16);
        out[written + 1] = static_cast<unsigned char>(bits >> 8);
        out[written + 2] = static_cast<unsigned char>(bits);
    }
    if (written < out.size()) { // one or two bytes before the padding
        const std::uint32_t bits = value(read) << 18 | value(read + 1) << 12 | (written + 1 < out.size() ? value(read + 2) << 6 : 0);
        out[written] = static_cast<unsigned char>(bits >> 16);
        if (written + 1 < out.size()) out[written + 1] = static_cast<unsigned char>(bits >> 8);
    }
    return out;
}

std::string toPublicBase64(std::span<const unsigned char> bytes) {
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    const auto digit = [](std::uint32_t bits, int shift) { return kDigits[(bits >> shift) & 0x3F]; };
    std::size_t read = 0;
    std::size_t written = 0;
    for (; read + 3 <= bytes.size(); read += 3, written += 4) {
        const std::uint32_t bits =
            std::uint32_t{bytes[read]} << 16 | std::uint32_t{bytes[read + 1]} << 8 | bytes[read + 2];
        out[written] = digit(bits, 18);
        out[written + 1] = digit(bits, 12);
        out[written + 2] = digit(bits, 6);
        out[written + 3] = digit(bits, 0);
    }
    if (read < bytes.size()) { // one or two bytes left, padded
        const bool two = read + 1 < bytes.size();
        const std::uint32_t bits = std::uint32_t{bytes[read]} << 16 | (two ? std::uint32_t{bytes[read + 1]} << 8 : 0);
        out[written] = digit(bits, 18);
        out[written + 1] = digit(bits, 12);
        if (two) out[written + 2] = digit(bits, 6);
    }
    return out;
}
