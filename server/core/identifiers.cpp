/*
 * Checks and creates identifiers in the 36-character dashed form; what newIdentifier returns
 * passes both checks.
 */
#include "core/identifiers.h"

#include <array>
#include <sodium.h>

bool isIdentifier(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool isRandomIdentifier(std::string_view text) {
    // isIdentifier runs first and guarantees 36 characters, so positions 14 and 19 exist.
    return isIdentifier(text) && text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

std::string newIdentifier() {
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // Keeps the low four random bits and forces the first digit to 4: 0xb7 becomes 0x47, printed
    // at positions 14 and 15.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    // Keeps six random bits under the top bits 10, so the digit at position 19 is 8, 9, a or b:
    // 0xf3 becomes 0xb3.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return text;
}
