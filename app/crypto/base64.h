#pragma once
// Base64 in the standard alphabet with padding, through libsodium (constant-time, strict).

#include "crypto/secret_bytes.h"

#include <QByteArrayView>
#include <QString>
#include <span>
#include <string_view>

QString toBase64(std::span<const unsigned char> bytes);
inline QString toBase64(QByteArrayView bytes) {
    return toBase64(
        std::span(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::size_t>(bytes.size())));
}

// The Base64 text of secret bytes (a key), in a buffer that is wiped when it goes away.
SecretBytes toSecretBase64(std::span<const unsigned char> bytes);

// Decodes Base64 text; anything that is not valid Base64 is a MessageFailure "Base64 inválido.".
SecretBytes fromBase64(std::string_view text);
