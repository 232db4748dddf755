// The strength estimate a person sees while typing and the health view's "Fracas": the score's word
// and the estimator's main finding for a table of passwords.

#include "vault/password_strength.h"

#include <gtest/gtest.h>

namespace {

TEST(PasswordStrength, ATableOfPasswordsGetsTheEstimatorsWordAndReason) {
    const struct {
        const char* password;
        const char* word;
        const char* hintStart; // "" for no hint
    } table[] = {
        {"password", "Muito fraca", "Contém uma palavra comum"},
        {"p@ssw0rd", "Muito fraca", "Trocar letras"},
        {"12/05/1987", "Fraca", "Contém uma data"},
        {"asdfghjkl;", "Fraca", "Contém um padrão do teclado"},
        {"aaaaaaaaaaaa", "Muito fraca", "Repetições"},
        {"abcdefghij", "Muito fraca", "Sequências"},
        {"Xq7#", "Razoável", "Curta demais"},
        {"", "Muito fraca", "Sem senha."},
        {"X7#kq9Lz!mP2vR8@wN4t", "Muito forte", ""},
        {"correct horse battery staple", "Muito forte", ""},
    };
    for (const auto& row : table) {
        const PasswordStrength strength = PasswordStrength::of(QString::fromUtf8(row.password));
        EXPECT_EQ(strength.word(), QString::fromUtf8(row.word)) << row.password;
        if (*row.hintStart)
            EXPECT_TRUE(strength.hint.startsWith(QString::fromUtf8(row.hintStart)))
                << row.password << " → " << strength.hint.toStdString();
        else
            EXPECT_EQ(strength.hint, QString()) << row.password;
    }
}

TEST(PasswordStrength, TextBeyondLatinOneReachesTheEstimatorWhole) {
    // Twenty random-looking characters outside ASCII must not be cut at the first multi-byte one.
    EXPECT_GE(PasswordStrength::of(QStringLiteral("çãõ€ñ日本語ßøåœ∑´®†¥¨ˆπ")).score, 3);
}

} // namespace
