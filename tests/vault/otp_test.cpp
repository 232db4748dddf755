/*
 * Checks that a secret, given as bare Base32 or as an otpauth URI, yields the right settings, code
 * and countdown. Code checks go through codeAt, which sets a clock by hand and asks totp for one
 * moment. Rejection checks go through failureOf, which turns the exception from otpConfig into a
 * string that a table can compare. The helper uri builds input for both paths. No state passes
 * between tests, as a new clock is made for each reading.
 */
#include "vault/otp.h"

#include "fixtures/fake_wall_clock.h"
#include "fixtures/qt_printers.h"
#include "core/failures.h"

#include <gtest/gtest.h>

namespace {

// The RFC 6238 test keys in Base32: ASCII "1234567890" repeated to 20, 32 and 64 bytes.
const QString kSha1Key = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// Three groups of 16 characters give 30 bytes, and GEZA adds the last two, so the padding fills
// the final group of eight.
const QString kSha256Key = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====");
// Six groups of 16 characters give 60 bytes; GEZDGNA= adds the remaining four.
const QString kSha512Key = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
                                          "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA=");
// One message covers bad characters, bad lengths and unsupported settings, so a table row
// expecting it proves rejection but not which rule fired.
const QString kInvalid = QStringLiteral("Chave TOTP inválida. Use Base32 ou otpauth://.");

// The clock counts milliseconds. The last RFC time, 20000000000 seconds, becomes 2e13, which needs
// the 64-bit type throughout.
QString codeAt(const QString& text, qint64 seconds) {
    FakeWallClock clock;
    clock.ms = seconds * 1000;
    return totp(text, clock.clock()).code;
}

// Gives an empty string when the text is accepted. An exception of another type is not caught here
// and fails the test in GoogleTest.
QString failureOf(const QString& text) {
    try {
        (void)otpConfig(text);
    } catch (const MessageFailure& failure) {
        return failure.text();
    }
    return {};
}

// Both values go in during a single pass, so a percent escape inside the secret, such as %20,
// stays as written. The parameters must bring their own leading "&"; with none, the defaults for
// algorithm, digits and period apply.
QString uri(const QString& secret, const QString& parameters) {
    return QStringLiteral("otpauth://totp/Exemplo:ana@example.com?secret=%1&issuer=Exemplo%2").arg(secret, parameters);
}

TEST(Totp, MatchesTheRfcVectorsAtEightAndSixDigits) {
    struct Vector {
        qint64 time;
        const char* sha1;
        const char* sha256;
        const char* sha512;
    };
    // The times 1111111109 and 1111111111 lie on either side of 1111111110, a multiple of 30, so
    // two seconds apart they must give different codes.
    const Vector vectors[] = {
        {59, "94287082", "46119246", "90693936"},         {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"}, {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"}, {20000000000, "65353130", "77737706", "47863826"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.time);
        EXPECT_EQ(codeAt(uri(kSha1Key, "&digits=8"), v.time), v.sha1);
        EXPECT_EQ(codeAt(uri(kSha256Key, "&algorithm=SHA256&digits=8"), v.time), v.sha256);
        EXPECT_EQ(codeAt(uri(kSha512Key, "&algorithm=SHA512&digits=8"), v.time), v.sha512);
        // Six digits are the last six of the eight, zero-padded where they start with 0.
        EXPECT_EQ(codeAt(kSha1Key, v.time), QString::fromLatin1(v.sha1).right(6));
        EXPECT_EQ(codeAt(uri(kSha256Key, "&algorithm=SHA256"), v.time), QString::fromLatin1(v.sha256).right(6));
        EXPECT_EQ(codeAt(uri(kSha512Key, "&algorithm=SHA512"), v.time), QString::fromLatin1(v.sha512).right(6));
    }
}

// The URI row names no algorithm, digits or period, so it also shows that its defaults equal those
// of a bare secret. The padded row has four "=" that 32 characters do not need, and they are
// accepted.
TEST(Totp, TypedFormsOfASecretGiveTheSameCode) {
    const QString expected = codeAt(kSha1Key, 1111111109);
    for (const QString& typed : {QStringLiteral("gezdgnbvgy3tqojqgezdgnbvgy3tqojq"),
                                 QStringLiteral("  GEZD GNBV GY3T QOJQ\tGEZD GNBV GY3T QOJQ \n"),
                                 QStringLiteral("GEZD-GNBV-GY3T-QOJQ-GEZD-GNBV-GY3T-QOJQ"),
                                 QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ===="),
                                 uri(QStringLiteral("gezd%20gnbv-gy3t-qojq-gezd-gnbv-gy3t-qojq"), {})}) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(codeAt(typed, 1111111109), expected);
    }
}

// The count is the period minus the whole seconds already spent in it. At 89'999 ms, 29 seconds of
// the step are spent and 1 is left; at 90'000 ms a new step starts at 30, so zero is never shown.
// The 60-second rows make sure the period comes from the URI: with 30 seconds, 120'000 ms would
// give 30.
TEST(Totp, CountdownRunsFromTheFullPeriodDownToOne) {
    struct Moment {
        QString text;
        qint64 ms;
        int secondsLeft;
    };
    const QString sixty = uri(kSha1Key, QStringLiteral("&period=60"));
    const Moment moments[] = {
        {kSha1Key, 60'000, 30}, {kSha1Key, 89'999, 1}, {kSha1Key, 90'000, 30},
        {sixty, 120'000, 60},   {sixty, 179'500, 1},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.ms);
        FakeWallClock clock;
        clock.ms = m.ms;
        EXPECT_EQ(totp(m.text, clock.clock()).secondsLeft, m.secondsLeft);
    }
}

TEST(OtpConfig, ReadsTheUriSettings) {
    // All three settings differ from the defaults, so ignoring a parameter would show. The host in
    // capitals and the lower-case algorithm and secret check that case does not matter in these
    // places.
    const OtpConfig config = otpConfig(
        QStringLiteral("otpauth://TOTP/x?secret=%1&algorithm=sha256&digits=8&period=60").arg(kSha1Key.toLower()));
    EXPECT_EQ(config.algorithm, OtpAlgorithm::Sha256);
    EXPECT_EQ(config.digits, 8);
    EXPECT_EQ(config.period, 60);
    EXPECT_EQ(config.key.view(), QByteArrayView("12345678901234567890"));
}

TEST(OtpConfig, AcceptsOnlyValidKeysAndSettings) {
    struct Case {
        const char* rule;
        QString text;
        QString failure; // "" when the key is accepted
    };
    const QString sixteen = kSha1Key.left(16);
    // The length rows sit on each side of the limits, 16 and 256 characters, both accepted. The
    // digit rows replace just the last of sixteen characters, so the length cannot be the cause of
    // the failure. The hotp row with a bad secret fixes the order of checks: the kind of key is
    // judged before the secret, and its more helpful message wins.
    const Case cases[] = {
        {"15 Base32 characters", kSha1Key.left(15), kInvalid},
        {"16 Base32 characters", sixteen, {}},
        {"256 Base32 characters", sixteen.repeated(16), {}},
        {"257 Base32 characters", sixteen.repeated(16) + "A", kInvalid},
        {"the digit 1", sixteen.left(15) + "1", kInvalid},
        {"the digit 8", sixteen.left(15) + "8", kInvalid},
        {"the digit 0", sixteen.left(15) + "0", kInvalid},
        {"the digit 9", sixteen.left(15) + "9", kInvalid},
        {"empty text", QString(), kInvalid},
        {"a counter-based key", QStringLiteral("otpauth://hotp/x?secret=%1&counter=1").arg(kSha1Key),
         QStringLiteral("Use uma chave TOTP.")},
        {"another host before a bad secret", QStringLiteral("otpauth://hotp/x?secret=1"),
         QStringLiteral("Use uma chave TOTP.")},
        {"no secret parameter", QStringLiteral("otpauth://totp/x?issuer=Exemplo"), kInvalid},
        {"7 digits", uri(kSha1Key, "&digits=7"), kInvalid},
        {"digits that are not a number", uri(kSha1Key, "&digits=six"), kInvalid},
        {"period 45", uri(kSha1Key, "&period=45"), kInvalid},
        {"an unknown algorithm", uri(kSha1Key, "&algorithm=MD5"), kInvalid},
        {"the scheme in capitals is read as a bare secret", QStringLiteral("OTPAUTH://totp/x?secret=%1").arg(kSha1Key),
         kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(failureOf(c.text), c.failure);
    }
}

TEST(OtpConfig, MalformedUriFailsWithoutQuotingTheSecret) {
    // The port is far beyond 65535, which makes the URI itself malformed. That leads to a message
    // other than kInvalid, and this message must not repeat the input, because the input holds the
    // key.
    const QString failure = failureOf(QStringLiteral("otpauth://totp:99999999/x?secret=%1").arg(kSha1Key));
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_NE(failure, kInvalid);
    EXPECT_FALSE(failure.contains(kSha1Key));
}

} // namespace
