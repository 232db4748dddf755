#pragma once
// Authenticator codes: 6-digit time-based codes (HMAC-SHA-1, 30-second steps), accepted for the
// current step and the one on either side to allow for clock drift between phone and server.

#include "core/base64.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Decodes the Base32 form people copy from authenticator set-up screens (case and spaces and
// padding ignored); nullopt when it is not Base32 or shorter than 10 bytes.
std::optional<Bytes> decodeAuthenticatorSecret(std::string_view base32);

[[nodiscard]] bool authenticatorCodeMatches(const Bytes& secret, std::string_view code, std::int64_t unixSeconds);
