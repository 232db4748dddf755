/*
 * Reads an authenticator key, typed as bare Base32 or as an otpauth address, and computes the
 * time-based code from it. otpConfig does all the checking and throws on anything it cannot use,
 * so decodeBase32 and totp rely on its result. totp parses the text anew on each call and wipes
 * the decoded key once the code's hash is made.
 */
#include "vault/otp.h"

#include "core/failures.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QtEndian>
#include <algorithm>
#include <array>

namespace {

constexpr char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

[[noreturn]] void failInvalid() {
    throw MessageFailure(QStringLiteral("Chave TOTP inválida. Use Base32 ou otpauth://."));
}

// Digits and period that are not integers read as 0, which the range checks then refuse.
int integerOrZero(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Typed secrets come grouped and padded; only the Base32 characters carry the key.
QString cleanedSecret(const QString& secret) {
    QString cleaned;
    cleaned.reserve(secret.size());
    for (const QChar c : secret) {
        if (c.isSpace() || c == u'=' || c == u'-') continue;
        cleaned.append(c);
    }
    return cleaned.toUpper();
}

SecretBytes decodeBase32(const QString& cleaned) {
    // Five bits per character, rounded down: 16 characters give 10 bytes, and 17 give 10 as well,
    // with the last 5 bits dropped.
    SecretBytes bytes(static_cast<std::size_t>(cleaned.size()) * 5 / 8);
    std::size_t written = 0;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : cleaned) {
        // Relies on otpConfig's pattern check: a character outside the alphabet would give index
        // 32, which does not fit in five bits.
        const char* found = std::find(kBase32Alphabet, kBase32Alphabet + 32, c.toLatin1());
        buffer = (buffer << 5) | static_cast<quint32>(found - kBase32Alphabet);
        bits += 5;
        // For "MZ" the values 12 and 25 make buffer 409 with 10 bits; 409 >> 2 writes 0x66, and
        // the 2 low bits wait for the next character.
        if (bits >= 8) {
            bits -= 8;
            bytes.data()[written++] = static_cast<unsigned char>(buffer >> bits);
            buffer &= (1u << bits) - 1;
        }
    }
    return bytes;
}

QCryptographicHash::Algorithm hashOf(OtpAlgorithm algorithm) {
    switch (algorithm) {
    case OtpAlgorithm::Sha256:
        return QCryptographicHash::Sha256;
    case OtpAlgorithm::Sha512:
        return QCryptographicHash::Sha512;
    case OtpAlgorithm::Sha1:
        break;
    }
    return QCryptographicHash::Sha1;
}

} // namespace

OtpConfig otpConfig(const QString& text) {
    const QString trimmed = text.trimmed();
    QString secret = trimmed;
    QString algorithm = QStringLiteral("SHA1");
    OtpConfig config;
    if (trimmed.startsWith(QLatin1String("otpauth://"))) {
        const QUrl url(trimmed);
        // QUrl's message goes on to quote the whole input, secret included: keep only its first clause.
        if (!url.isValid()) throw MessageFailure(url.errorString().section(u';', 0, 0));
        // QUrl keeps hosts in lower case, as they compare case-insensitively.
        if (url.host() != QLatin1String("totp")) throw MessageFailure(QStringLiteral("Use uma chave TOTP."));
        const QUrlQuery query(url);
        const auto parameter = [&query](const QString& name, const QString& fallback) {
            // The fallback is for an absent parameter only: "digits=" reads as empty, then as 0,
            // and is refused below.
            return query.hasQueryItem(name) ? query.queryItemValue(name, QUrl::FullyDecoded) : fallback;
        };
        secret = parameter(QStringLiteral("secret"), {});
        algorithm = parameter(QStringLiteral("algorithm"), QStringLiteral("SHA1")).toUpper();
        config.digits = integerOrZero(parameter(QStringLiteral("digits"), QStringLiteral("6")));
        config.period = integerOrZero(parameter(QStringLiteral("period"), QStringLiteral("30")));
    }

    static const QRegularExpression base32(QStringLiteral("^[A-Z2-7]{16,256}$"));
    const QString cleaned = cleanedSecret(secret);
    // Checked before decoding, so the key is between 10 and 160 bytes long.
    if (!base32.match(cleaned).hasMatch()) failInvalid();
    if (config.digits != 6 && config.digits != 8) failInvalid();
    if (config.period != 30 && config.period != 60) failInvalid();
    if (algorithm == QLatin1String("SHA1")) {
        config.algorithm = OtpAlgorithm::Sha1;
    } else if (algorithm == QLatin1String("SHA256")) {
        config.algorithm = OtpAlgorithm::Sha256;
    } else if (algorithm == QLatin1String("SHA512")) {
        config.algorithm = OtpAlgorithm::Sha512;
    } else {
        failInvalid();
    }
    config.key = decodeBase32(cleaned);
    return config;
}

OtpCode totp(const QString& text, const WallClock& clock) {
    OtpConfig config = otpConfig(text);
    // A clock set before 1970 would wrap the unsigned counter; such a time has no code of its own.
    const qint64 seconds = std::max<qint64>(0, clock() / 1000);
    // The HMAC runs over the counter as eight bytes, highest first, whatever the machine's own
    // byte order.
    std::array<char, 8> counter{};
    qToBigEndian(static_cast<quint64>(seconds / config.period), counter.data());

    // Points into config.key without copying, so the key must not be wiped or moved until the hash
    // is done.
    const QByteArray key = QByteArray::fromRawData(reinterpret_cast<const char*>(config.key.data()),
                                                   static_cast<qsizetype>(config.key.size()));
    const QByteArray mac =
        QMessageAuthenticationCode::hash(QByteArray(counter.data(), counter.size()), key, hashOf(config.algorithm));
    // The key is held only for this one computation.
    config.key.wipe();

    const auto* bytes = reinterpret_cast<const uchar*>(mac.constData());
    // The low four bits of the last byte pick where to read, 0 to 15. Even SHA-1's 20 bytes are
    // enough, as the four bytes read end at index 18 at most.
    const int offset = bytes[mac.size() - 1] & 0x0f;
    // Clearing the top bit leaves a 31-bit number, so signed and unsigned readers agree on it.
    const quint32 truncated = qFromBigEndian<quint32>(bytes + offset) & 0x7fffffffu;
    const quint32 modulus = config.digits == 8 ? 100000000u : 1000000u;
    // Padded with zeros, so 1234 is shown as "001234". The seconds left run from the full period
    // down to 1: with a period of 30, second 59 gives 30 - 29 = 1 and second 60 gives 30.
    return OtpCode{QStringLiteral("%1").arg(truncated % modulus, config.digits, 10, QLatin1Char('0')),
                   static_cast<int>(config.period - seconds % config.period)};
}
