#pragma once
// The encrypted export: the plain export sealed under a key derived from an export password, with
// the vault's own key derivation and envelope format, under labels of its own. The text is cut in
// parts, each an envelope within the envelope's size limit, and each part's label names its
// position and the number of parts, so a part taken out, repeated or moved is refused.
//
// {"format": "ferrovane.export.sealed.v1", "kdf": {"algorithm", "ops", "memory"},
//  "salt": Base64 of 16 bytes, "parts": [envelope, …]}
// label of part i of n: "fv:export:1:" + salt text + ":" + i + ":" + n

#include "core/json.h"
#include "crypto/secret_bytes.h"
#include "crypto/secure_key.h"

#include <QString>

class VaultCrypto;

inline constexpr const char* kSealedExportFormat = "ferrovane.export.sealed.v1";
inline constexpr qsizetype kMinExportPassword = 14;
inline constexpr qsizetype kMaxExportPassword = 256;

// Fails with a MessageFailure when the password is shorter than 14 or longer than 256 characters.
void checkExportPassword(const QString& password);

// The sealed document of a plain export's text.
Json sealExport(const SecretBytes& plainText, const QString& password, const VaultCrypto& crypto);

bool isSealedExport(const Json& document);
// The plain export inside. A wrong password and a changed byte alike are a MessageFailure that
// says so; nothing is opened from a file that does not check out.
Json openSealedExport(const Json& document, const QString& password, const VaultCrypto& crypto);
// The same with the key already derived from the password and the document's salt.
Json openSealedParts(const Json& document, const SecureKey& key, const VaultCrypto& crypto);
