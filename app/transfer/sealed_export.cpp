/*
 * Encrypts an export under a password and opens it again. Sealing derives a key from the password
 * and a fresh salt, cuts the text into parts that fit the envelope's limit and encrypts each under
 * a label of its own. Opening checks the document's form, derives the key again from the stored
 * salt, decrypts the parts in order and parses the joined text. The two sides must agree on the
 * labels and on the order of the parts.
 */
#include "transfer/sealed_export.h"

#include "core/failures.h"
#include "crypto/base64.h"
#include "crypto/vault_crypto.h"

#include <sodium.h>
#include <vector>

namespace {

// Room for the tag under the envelope's limit.
constexpr std::size_t kPartBytes = VaultCrypto::kMaxCiphertext - VaultCrypto::kTagBytes;
// Enough parts for the largest file an import reads.
constexpr std::size_t kMaxParts = 64;

// The label names the salt, the part's index and the number of parts, so the first of three ends
// in ":0:3". Sealing and opening must build the same string for the same part; a change here makes
// existing exports unreadable.
QString partLabel(const QString& salt, std::size_t index, std::size_t count) {
    return QStringLiteral("fv:export:1:%1:%2:%3").arg(salt).arg(index).arg(count);
}

QString refusedText() {
    return QStringLiteral("Não foi possível abrir a exportação: a senha não confere ou o arquivo foi alterado.");
}

} // namespace

void checkExportPassword(const QString& password) {
    // size() counts UTF-16 units, so a character such as an emoji counts as two. The limits are
    // written out in the message and must be changed together with the constants.
    if (password.size() < kMinExportPassword || password.size() > kMaxExportPassword)
        throw MessageFailure(QStringLiteral("Use entre 14 e 256 caracteres na senha da exportação."));
}

Json sealExport(const SecretBytes& plainText, const QString& password, const VaultCrypto& crypto) {
    checkExportPassword(password);
    unsigned char salt[VaultCrypto::kSaltBytes];
    // A new salt for each export gives a different key even when the password is used again.
    randombytes_buf(salt, sizeof salt);
    const QString saltText = toBase64(std::span<const unsigned char>(salt));
    const SecureKey key = crypto.derive(password, QByteArrayView(salt, sizeof salt));
    // Rounds up: a text of exactly kPartBytes makes one part and one byte more makes two. The
    // minimum of 1 gives an empty text one empty part, since opening refuses an empty list.
    const std::size_t count = std::max<std::size_t>(1, (plainText.size() + kPartBytes - 1) / kPartBytes);
    Json parts = Json::array();
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t start = index * kPartBytes;
        const std::size_t length = std::min(kPartBytes, plainText.size() - start);
        const QByteArrayView part(plainText.data() + start, static_cast<qsizetype>(length));
        parts.push_back(crypto.encrypt(part, key, partLabel(saltText, index, count)));
    }
    Json document = Json::object();
    document["format"] = kSealedExportFormat;
    document["kdf"] = VaultCrypto::kdfParameters();
    document["salt"] = saltText.toStdString();
    document["parts"] = std::move(parts);
    return document;
}

bool isSealedExport(const Json& document) {
    return jsonMember(document, "format") == kSealedExportFormat;
}

Json openSealedExport(const Json& document, const QString& password, const VaultCrypto& crypto) {
    const Json& parts = jsonMember(document, "parts");
    // The form is checked before the key is derived, so a document with other derivation settings
    // or an unusable list of parts is refused without that work.
    if (!isSealedExport(document) || !VaultCrypto::isVaultKdf(jsonMember(document, "kdf")) || !parts.is_array() ||
        parts.empty() || parts.size() > kMaxParts)
        throw MessageFailure(refusedText());
    try {
        const SecretBytes salt = fromBase64(jsonText(document, "salt").toStdString());
        const SecureKey key = crypto.derive(password, salt.view());
        return openSealedParts(document, key, crypto);
    } catch (const MessageFailure&) {
        throw MessageFailure(refusedText());
    }
}

Json openSealedParts(const Json& document, const SecureKey& key, const VaultCrypto& crypto) {
    const Json& parts = jsonMember(document, "parts");
    const QString saltText = jsonText(document, "salt");
    // The list is checked again because this function can also be called directly with a key
    // already derived.
    if (!parts.is_array() || parts.empty() || parts.size() > kMaxParts) throw MessageFailure(refusedText());
    try {
        std::vector<SecretBytes> opened;
        std::size_t size = 0;
        // The parts stay apart until their total size is known, so the joined text can go into one
        // buffer of exactly that size.
        for (std::size_t index = 0; index < parts.size(); ++index) {
            opened.push_back(crypto.decrypt(parts[index], key, partLabel(saltText, index, parts.size())));
            size += opened.back().size();
        }
        SecretBytes plain(size);
        std::size_t at = 0;
        for (const SecretBytes& part : opened) {
            std::copy(part.data(), part.data() + part.size(), plain.data() + at);
            at += part.size();
        }
        // Parsing has to wait for the joined text, because parts are cut by byte count and a cut
        // may fall in the middle of a value or a character.
        return parseJsonObject(plain.text());
    } catch (const MessageFailure&) {
        throw MessageFailure(refusedText());
    } catch (const CryptoFailure&) {
        throw MessageFailure(refusedText());
    }
}
