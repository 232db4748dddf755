#include "crypto/base64.h"

#include "core/failures.h"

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
