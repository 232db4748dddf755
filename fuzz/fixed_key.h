#pragma once
// The key the fuzz targets use wherever a real one would come from a derivation or a device:
// the 32 bytes 0x00, 0x01, … 0x1f (Base64 "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="), so
// seeds can carry sealed values that open.

#include "crypto/vault_crypto.h"

#include <array>

inline SecureKey fixedKey(const VaultCrypto& crypto) {
    std::array<unsigned char, SecureKey::kSize> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    return crypto.secureCopy(bytes);
}
