#pragma once
// Authenticator codes: 6-digit time-based codes (HMAC-SHA-1, 30-second steps), accepted for the
// current step and the one on either side to allow for clock drift between phone and server, and
// only for a step later than the last one that signed in, so an overheard code cannot be replayed.

#include "core/base64.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Decodes the Base32 form people copy from authenticator set-up screens (case and spaces and
// padding ignored); nullopt when it is not Base32 or shorter than 10 bytes.
std::optional<Bytes> decodeAuthenticatorSecret(std::string_view base32);

// The step the code belongs to, among those around unixSeconds that come after lastUsedStep; nullopt
// when it is none of them.
[[nodiscard]] std::optional<std::int64_t> authenticatorStep(const Bytes& secret, std::string_view code,
                                                            std::int64_t unixSeconds, std::int64_t lastUsedStep);
