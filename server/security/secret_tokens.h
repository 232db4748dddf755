#pragma once
// Secrets handed to clients (session tokens, recovery links, approval secrets, e-mailed codes)
// and the hashes under which the server keeps them: a database dump reveals none of them.

#include "core/base64.h"

#include <string>
#include <string_view>

// 32 random bytes in URL-safe Base64.
std::string newSecretToken();
// A 6-digit code, uniformly random.
std::string newNumericCode();
// BLAKE2b-256 of the text, the form stored and looked up.
Bytes secretHash(std::string_view secret);
// Constant-time comparison of two hashes.
[[nodiscard]] bool sameHash(const Bytes& a, const Bytes& b);
