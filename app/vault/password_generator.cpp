/*
 * Draws random passwords or passphrases and computes how many bits of entropy those draws carry.
 * generate and entropyBits both bring the settings into their ranges first, then work from the
 * same kinds of characters or the same word list, so the figure describes what is drawn. A change
 * to how characters, words or the digit are picked therefore has to be made on both sides. Nothing
 * is kept between calls.
 */
#include "vault/password_generator.h"

#include "vault/passphrase_words.h"

#include <QList>
#include <algorithm>
#include <cmath>
#include <sodium.h>

namespace {

// One list of look-alikes serves every kind, as removing a character that is not there changes
// nothing: upper case keeps 24 characters, lower case 25 and digits 8.
QString without(QString characters, bool avoidLookAlikes) {
    if (avoidLookAlikes)
        for (QChar lookAlike : QStringLiteral("IOl01"))
            characters.remove(lookAlike);
    return characters;
}

// The kinds must share no character, since entropyBits adds up their sizes, and at least one must
// be chosen, or characters has an empty alphabet to pick from.
QList<QString> chosenKinds(const GeneratorSettings& settings) {
    QList<QString> kinds;
    if (settings.upper) kinds.append(PasswordGenerator::upperCase(settings.avoidLookAlikes));
    if (settings.lower) kinds.append(PasswordGenerator::lowerCase(settings.avoidLookAlikes));
    if (settings.digits) kinds.append(PasswordGenerator::digits(settings.avoidLookAlikes));
    if (settings.symbols) kinds.append(PasswordGenerator::symbols());
    return kinds;
}

// The result runs from 0 to bound - 1, so it can index directly; bound must be at least 1 and fit
// in 32 bits.
std::uint32_t uniform(qsizetype bound) {
    return randombytes_uniform(static_cast<std::uint32_t>(bound));
}

QString characters(const GeneratorSettings& settings) {
    const QList<QString> kinds = chosenKinds(settings);
    const QString alphabet = kinds.join(QString());
    QString password(settings.length, QChar());
    // The loop can end only if the password has room for one character of each kind: four kinds
    // need a length of at least 4.
    for (;;) {
        for (QChar& character : password)
            character = alphabet.at(uniform(alphabet.size()));
        const bool everyKind = std::all_of(kinds.begin(), kinds.end(), [&](const QString& kind) {
            return std::any_of(password.begin(), password.end(), [&](QChar c) { return kind.contains(c); });
        });
        if (everyKind) return password;
    }
}

QString passphrase(const GeneratorSettings& settings) {
    const auto words = passphraseWords();
    QStringList chosen;
    for (int i = 0; i < settings.words; ++i) {
        const std::string_view word = words[uniform(static_cast<qsizetype>(words.size()))];
        QString text = QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
        if (settings.capitalise) text[0] = text[0].toUpper();
        chosen.append(text);
    }
    // One word, picked at random, gets the digit at its end: with 5 words there are 5 × 10 = 50
    // equally likely outcomes, the log2(10 × words) that entropyBits adds.
    if (settings.addDigit) chosen[uniform(chosen.size())].append(QChar(u'0' + uniform(10)));
    return chosen.join(settings.separator);
}

} // namespace

QString PasswordGenerator::upperCase(bool avoidLookAlikes) {
    return without(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), avoidLookAlikes);
}

QString PasswordGenerator::lowerCase(bool avoidLookAlikes) {
    return without(QStringLiteral("abcdefghijklmnopqrstuvwxyz"), avoidLookAlikes);
}

QString PasswordGenerator::digits(bool avoidLookAlikes) {
    return without(QStringLiteral("0123456789"), avoidLookAlikes);
}

QString PasswordGenerator::symbols() {
    return QStringLiteral("!@#$%&*+-=?");
}

QString PasswordGenerator::generate(const GeneratorSettings& settings) {
    const GeneratorSettings bounded = settings.bounded();
    return bounded.mode == GeneratorSettings::Mode::Passphrase ? passphrase(bounded) : characters(bounded);
}

double PasswordGenerator::entropyBits(const GeneratorSettings& settings) {
    const GeneratorSettings bounded = settings.bounded();
    if (bounded.mode == GeneratorSettings::Mode::Passphrase) {
        // Words are letters only, so where the digit went can be read back: each place counts.
        const double digit = bounded.addDigit ? std::log2(10.0 * bounded.words) : 0.0;
        return bounded.words * std::log2(static_cast<double>(passphraseWords().size())) + digit;
    }
    // Passwords with every chosen kind, by inclusion and exclusion over the kinds left out, as a
    // share of all passwords over the whole alphabet (so no power overflows).
    const QList<QString> kinds = chosenKinds(bounded);
    qsizetype alphabet = 0;
    for (const QString& kind : kinds)
        alphabet += kind.size();
    double share = 0;
    const unsigned subsets = 1u << kinds.size();
    // Each bit of leftOut stands for one kind. For lower case and digits at length 2, the share is
    // 1 - (10/36)² - (26/36)² + 0, about 0.401, and 0.401 × 36² gives the 520 passwords with one
    // letter and one digit.
    for (unsigned leftOut = 0; leftOut < subsets; ++leftOut) {
        qsizetype kept = alphabet;
        int leftOutCount = 0;
        for (int k = 0; k < kinds.size(); ++k)
            if (leftOut & (1u << k)) {
                kept -= kinds[k].size();
                ++leftOutCount;
            }
        const double term = std::pow(static_cast<double>(kept) / static_cast<double>(alphabet), bounded.length);
        share += leftOutCount % 2 == 0 ? term : -term;
    }
    return bounded.length * std::log2(static_cast<double>(alphabet)) + std::log2(share);
}
