#pragma once
// How hard a password is to guess, by the zxcvbn estimator: a score of 0 to 4 shown as one of five
// words, and the estimator's main finding (a common word, a date, a keyboard pattern, too short)
// as a hint. The password is handed to the estimator from a buffer that is wiped at once.

#include <QString>
#include <string_view>

struct PasswordStrength {
    static constexpr int kStrongScore = 3; // from here on a password is not called weak
    static constexpr int kShortLength = 12;

    int score = 0;   // 0 (guessed at once) to 4 (out of reach of an online attack)
    double bits = 0; // log2 of the estimated guesses
    QString hint;    // "" when the estimator has nothing to say

    // "Muito fraca", "Fraca", "Razoável", "Forte" or "Muito forte".
    QString word() const;

    static PasswordStrength of(const QString& password);
    // The same for a password's UTF-8 bytes as a record holds them; text must end in a zero byte.
    static PasswordStrength ofUtf8(std::string_view text);
    // Characters as a person counts them: code points of UTF-8 text.
    static qsizetype characterCount(std::string_view utf8);
};
