#include "core/failures.h"
#include "crypto/base64.h"

#include <gtest/gtest.h>
#include <optional>
#include <sodium.h>
#include <string>
#include <vector>

namespace {

// libsodium's strict decoder, the reference: the whole text must be canonical padded Base64.
std::optional<std::vector<unsigned char>> sodiumDecoded(const std::string& text) {
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

std::optional<std::vector<unsigned char>> publicDecoded(const std::string& text) {
    try {
        return fromPublicBase64(text);
    } catch (const MessageFailure& failure) {
        EXPECT_EQ(failure.text(), QStringLiteral("Base64 inválido."));
        return std::nullopt;
    }
}

void expectSameAsSodium(const std::string& text) {
    SCOPED_TRACE(testing::PrintToString(text));
    const auto expected = sodiumDecoded(text);
    EXPECT_EQ(publicDecoded(text), expected);
    EXPECT_EQ(base64DecodedSize(text), expected ? std::optional(expected->size()) : std::nullopt);
}

} // namespace

TEST(PublicBase64Test, RefusesAndAcceptsWhatLibsodiumDoes) {
    const std::string cases[] = {
        "", "Zg==", "Zm8=", "Zm9v", "Zm9vYmFy", "Zm9vYg==", "+/+/", "////", // valid
        "Zh==", "Zm9=", "Zg", "Zg=", "Zm8", "Z", "Z===", "====", "=", "==", "Zm9v=", "Zm9v====", // padding, bits
        "Zg==Zg==", "=Zm9", "Zm=v", "Zm9v\n", " Zm9v", "Zm9 v", "Zm-v", "Zm_v", "Zm.v", // stray characters
        std::string("Zm\0v", 4), "Zm\x7Fv", // control bytes
    };
    for (const std::string& text : cases)
        expectSameAsSodium(text);
}

TEST(PublicBase64Test, AgreesWithLibsodiumOnEveryShortTextOverEdgeCharacters) {
    // Digits with and without low bits, the two last digits, padding and characters just outside.
    const std::string alphabet = "AQBg+/9=@[";
    std::vector<std::string> texts{""};
    for (int length = 1; length <= 5; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : texts) {
            if (static_cast<int>(text.size()) != length - 1) continue;
            for (const char c : alphabet)
                longer.push_back(text + c);
        }
        for (const std::string& text : longer)
            expectSameAsSodium(text);
        texts.insert(texts.end(), longer.begin(), longer.end());
    }
}

TEST(PublicBase64Test, EncodesAndDecodesAsLibsodiumDoesAtEveryLength) {
    for (std::size_t size = 0; size <= 100; ++size) {
        std::vector<unsigned char> bytes(size);
        // An empty vector has no buffer, and libsodium declares the pointer never null.
        if (!bytes.empty()) randombytes_buf(bytes.data(), bytes.size());
        const std::string text = toBase64(std::span<const unsigned char>(bytes)).toStdString();
        EXPECT_EQ(toPublicBase64(bytes), text) << size;
        EXPECT_EQ(fromPublicBase64(text), bytes) << size;
        EXPECT_EQ(base64DecodedSize(text), size);
    }
}

// Where char is signed, libsodium reads every byte from 0x80 up as the digit "/"; no Base64 text
// holds such bytes, so they are refused here.
TEST(PublicBase64Test, RefusesBytesBeyondAsciiThatLibsodiumReadsAsADigit) {
    for (const std::string text : {"\xFFZm9", "Zm9\x80", "Zm\xC3\xA9", "\xC3\xA9=="}) {
        EXPECT_EQ(publicDecoded(text), std::nullopt) << text;
        EXPECT_EQ(base64DecodedSize(text), std::nullopt) << text;
    }
}
