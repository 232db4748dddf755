#pragma once
// Time-based one-time codes (RFC 6238 over RFC 4226 truncation) from the authenticator key an
// entry keeps in "totp": a bare Base32 secret or an "otpauth://totp/…" URI.

#include "crypto/secret_bytes.h"
#include "core/wall_clock.h"

#include <QString>
#include <QtGlobal>

enum class OtpAlgorithm { Sha1, Sha256, Sha512 };

struct OtpConfig {
    OtpAlgorithm algorithm = OtpAlgorithm::Sha1;
    int digits = 6;  // 6 or 8
    int period = 30; // seconds, 30 or 60
    SecretBytes key; // the decoded secret, 10 to 160 bytes
};

// Parses and validates the key text. Fails with a MessageFailure: "Use uma chave TOTP." for an
// otpauth URI of another type, "Chave TOTP inválida. Use Base32 ou otpauth://." for a bad secret
// or setting, or the URI parser's message for a malformed URI.
[[nodiscard]] OtpConfig otpConfig(const QString& text);

struct OtpCode {
    QString code;    // exactly `digits` decimal characters
    int secondsLeft; // 1 to period
};

// The code in force at the clock's current time; fails as otpConfig does.
[[nodiscard]] OtpCode totp(const QString& text, const WallClock& clock = systemWallClock);
