/*
 * Turns zxcvbn's estimate of a password into a score, its bits and at most one hint. of encodes a
 * QString into a wiped buffer and hands it to ofUtf8, which does the work: it gets the bits and
 * the list of matched parts, picks the main pattern before freeing that list, and counts the score
 * thresholds reached.
 */
#include "vault/password_strength.h"

#include "crypto/secret_bytes.h"

#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <sodium.h>
#include <zxcvbn.h>

namespace {

// The estimator's score thresholds, as log2 of the guesses: 10^3, 10^6, 10^8 and 10^10.
constexpr std::array<double, 4> kScoreBits{9.966, 19.932, 26.575, 33.219};
// More than the estimator's deepest call takes.
constexpr std::size_t kEstimatorStack = 64 * 1024;

// The empty default is also a filter: mainPattern passes over a type without a hint, so a new case
// here makes that type eligible as the main pattern.
QString hintFor(int matchType) {
    switch (matchType) {
    case DICTIONARY_MATCH:
        return QStringLiteral("Contém uma palavra comum, fácil de adivinhar.");
    case DICT_LEET_MATCH:
        return QStringLiteral("Trocar letras por números ou símbolos parecidos não disfarça uma palavra comum.");
    case REPEATS_MATCH:
        return QStringLiteral("Repetições como \"aaa\" ou \"abcabc\" são fáceis de adivinhar.");
    case SEQUENCE_MATCH:
        return QStringLiteral("Sequências como \"abcd\" ou \"1234\" são fáceis de adivinhar.");
    case SPATIAL_MATCH:
        return QStringLiteral("Contém um padrão do teclado, fácil de adivinhar.");
    case DATE_MATCH:
        return QStringLiteral("Contém uma data, fácil de adivinhar.");
    case YEAR_MATCH:
        return QStringLiteral("Contém um ano, fácil de adivinhar.");
    default:
        return {};
    }
}

// The pattern that covers most of the password, or NON_MATCH when only random parts were found.
int mainPattern(const ZxcMatch_t* match) {
    int found = NON_MATCH;
    int covered = 0;
    for (; match; match = match->Next) {
        // A part found several times over (as "aaa" in "aaaaaaaaaaaa") is a repetition, whatever it is.
        const int type = static_cast<int>(match->Type);
        const int kind = type & MULTIPLE_MATCH ? REPEATS_MATCH : type;
        if (kind == BRUTE_MATCH || kind == LONG_PWD_MATCH || hintFor(kind).isEmpty()) continue;
        // Parts are compared one by one and their lengths are not added up. On a tie the earlier
        // part stays: a date of 4, a word of 6 and a sequence of 6 give the word.
        if (match->Length > covered) {
            covered = match->Length;
            found = kind;
        }
    }
    return found;
}

} // namespace

QString PasswordStrength::word() const {
    static const std::array<QString, 5> words{QStringLiteral("Muito fraca"), QStringLiteral("Fraca"),
                                              QStringLiteral("Razoável"), QStringLiteral("Forte"),
                                              QStringLiteral("Muito forte")};
    // score is a public field, so it is clamped before it is used as an index.
    return words.at(static_cast<std::size_t>(qBound(0, score, 4)));
}

PasswordStrength PasswordStrength::of(const QString& password) {
    QStringEncoder encoder(QStringEncoder::Utf8);
    // appendToBuffer does not check for room, so the buffer is sized beforehand for the longest
    // encoding, plus one byte for the closing zero.
    SecretBytes text(static_cast<std::size_t>(encoder.requiredSpace(password.size())) + 1);
    char* end = encoder.appendToBuffer(reinterpret_cast<char*>(text.data()), password);
    *end = '\0';
    return ofUtf8({reinterpret_cast<const char*>(text.data()),
                   static_cast<std::size_t>(end - reinterpret_cast<char*>(text.data()))});
}

// Bytes of the form 10xxxxxx continue a character and are not counted: "ação" takes 6 bytes and
// counts as 4.
qsizetype PasswordStrength::characterCount(std::string_view utf8) {
    return std::count_if(utf8.begin(), utf8.end(),
                         [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; });
}

PasswordStrength PasswordStrength::ofUtf8(std::string_view text) {
    PasswordStrength strength;
    if (text.empty()) {
        strength.hint = QStringLiteral("Sem senha.");
        return strength;
    }
    ZxcMatch_t* matches = nullptr;
    // The call takes no length and reads up to the first zero byte; the null argument means no
    // extra dictionary of the user's own words.
    strength.bits = ZxcvbnMatch(text.data(), nullptr, &matches);
    const int pattern = mainPattern(matches);
    ZxcvbnFreeInfo(matches);
    // The estimator works on copies of the password in its own stack frames, now below this one.
    sodium_stackzero(kEstimatorStack);

    // The score is the number of thresholds reached: 28 bits pass 9.966, 19.932 and 26.575 but not
    // 33.219, which gives 3.
    for (double threshold : kScoreBits)
        if (strength.bits >= threshold) ++strength.score;
    const bool isShort = characterCount(text) < kShortLength;
    // A short password keeps its score but still gets a hint, even when it is strong. A pattern
    // found in it takes precedence over the advice on length.
    if (strength.score >= kStrongScore && !isShort) return strength;
    strength.hint = hintFor(pattern);
    if (strength.hint.isEmpty() && isShort)
        strength.hint = QStringLiteral("Curta demais: use %1 caracteres ou mais.").arg(kShortLength);
    return strength;
}
