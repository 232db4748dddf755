#pragma once
// Base64 in the standard alphabet with padding. Secrets (keys, passwords) go through libsodium's
// constant-time coder; public data (ciphertexts, nonces) may take the faster one, which refuses
// exactly the same texts.

#include "crypto/secret_bytes.h"

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

QString toBase64(std::span<const unsigned char> bytes);
inline QString toBase64(QByteArrayView bytes) {
    return toBase64(
        std::span(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::size_t>(bytes.size())));
}

// The Base64 text of secret bytes (a key), in a buffer that is wiped when it goes away.
SecretBytes toSecretBase64(std::span<const unsigned char> bytes);

// Decodes Base64 text; anything that is not valid Base64 is a MessageFailure "Base64 inválido.".
SecretBytes fromBase64(std::string_view text);

// The same for public data only: its time depends on the text, so it must never see a secret.
std::vector<unsigned char> fromPublicBase64(std::string_view text);

// The Base64 text of public data only (ciphertexts, nonces), by the same fast and variable-time
// means; it is the text toBase64 gives.
std::string toPublicBase64(std::span<const unsigned char> bytes);

// The number of bytes a Base64 text stands for, checked as strictly as fromBase64 but without
// decoding; none for any text fromBase64 refuses.
std::optional<std::size_t> base64DecodedSize(std::string_view text);
