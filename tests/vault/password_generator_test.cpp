// The generator over many draws: exact length, every chosen kind present, excluded characters
// never present, passphrase words from the list, characters of a kind equally likely (a chi-square
// bound a correct generator exceeds less than once in a billion runs), and the entropy shown for a
// table of settings.

#include "vault/passphrase_words.h"
#include "vault/password_generator.h"

#include <QMap>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

// Chi-square values with an upper tail of 1e-9, by degrees of freedom.
const QMap<int, double> kChiSquareBound{{7, 55.875},  {9, 60.661},  {10, 62.946}, {22, 87.256},
                                        {23, 89.116}, {24, 90.959}, {25, 92.784}};

// Characters of one kind are equally likely, also when a draw without some kind is drawn again.
void expectUniform(const QMap<QChar, qint64>& counts, const QString& kind) {
    // The map holds characters of all the kinds in a run, so the total is taken over this kind
    // alone.
    qint64 total = 0;
    for (QChar c : kind)
        total += counts.value(c);
    const double expected = static_cast<double>(total) / static_cast<double>(kind.size());
    double chiSquare = 0;
    // Walking the kind rather than the map makes a character that was never drawn count as 0 and
    // add the full expected value. With 2000 expected, a character seen 2100 times adds 100² /
    // 2000 = 5.
    for (QChar c : kind)
        chiSquare += std::pow(static_cast<double>(counts.value(c)) - expected, 2) / expected;
    // The degrees of freedom are one less than the size of the kind, so a kind whose size changes
    // needs its bound added to the table. A failed assertion leaves this helper but not the
    // calling test, which goes on to the next kind.
    ASSERT_TRUE(kChiSquareBound.contains(kind.size() - 1)) << kind.toStdString();
    EXPECT_LT(chiSquare, kChiSquareBound.value(kind.size() - 1)) << kind.toStdString();
}

// The mode keeps its default, which the callers rely on to be the one that draws characters.
GeneratorSettings characters(int length, bool upper, bool lower, bool digits, bool symbols, bool avoid) {
    GeneratorSettings settings;
    settings.length = length;
    settings.upper = upper;
    settings.lower = lower;
    settings.digits = digits;
    settings.symbols = symbols;
    settings.avoidLookAlikes = avoid;
    return settings;
}

TEST(PasswordGenerator, ManyDrawsKeepTheLengthTheKindsAndAnEvenSpread) {
    // The case of 8 characters from all four kinds puts the most strain on redrawing: with 10
    // digits among 73 characters, about 31% of plain draws would hold no digit.
    const GeneratorSettings cases[] = {
        characters(24, true, true, true, true, true),
        characters(8, true, true, true, true, false),
        characters(128, false, true, false, false, false),
        characters(12, false, false, true, true, true),
    };
    for (const GeneratorSettings& settings : cases) {
        QList<QString> kinds;
        if (settings.upper) kinds.append(PasswordGenerator::upperCase(settings.avoidLookAlikes));
        if (settings.lower) kinds.append(PasswordGenerator::lowerCase(settings.avoidLookAlikes));
        if (settings.digits) kinds.append(PasswordGenerator::digits(settings.avoidLookAlikes));
        // Symbols take no look-alike flag, so the set is the same with either setting.
        if (settings.symbols) kinds.append(PasswordGenerator::symbols());
        const QString alphabet = kinds.join(QString());
        QMap<QChar, qint64> counts;
        // Keeps the sample near 200000 characters whatever the length: 8333 draws of 24, or 1562
        // draws of 128.
        for (int draw = 0; draw < 200000 / settings.length; ++draw) {
            const QString password = PasswordGenerator::generate(settings);
            ASSERT_EQ(password.size(), settings.length);
            for (const QString& kind : kinds)
                ASSERT_TRUE(std::any_of(password.begin(), password.end(), [&](QChar c) { return kind.contains(c); }))
                    << password.toStdString();
            for (QChar c : password) {
                ASSERT_TRUE(alphabet.contains(c)) << password.toStdString();
                // The alphabet above comes from the generator itself and would hide a look-alike
                // left in it. This literal is an independent check.
                ASSERT_FALSE(settings.avoidLookAlikes && QStringLiteral("IOl01").contains(c));
                ++counts[c];
            }
        }
        // Spread is tested within a kind and not over the whole alphabet, because requiring every
        // kind to be present raises the share of the small kinds. Characters inside one kind stay
        // interchangeable.
        for (const QString& kind : kinds)
            expectUniform(counts, kind);
    }
}

TEST(PasswordGenerator, PassphrasesAreWordsOfTheListWithTheChosenShape) {
    const auto list = passphraseWords();
    ASSERT_GE(list.size(), 7776u);
    const std::set<std::string_view> words(list.begin(), list.end());
    // The parsing further down depends on this shape: with lower-case ASCII letters alone, no word
    // can contain the separator or end in a digit, and toLower brings a capitalised word back to
    // its list form.
    for (std::string_view word : list) {
        ASSERT_GE(word.size(), 4u);
        ASSERT_LE(word.size(), 8u);
        ASSERT_TRUE(std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
    }
    // This word would pass the shape checks above, so its absence has to be tested by name.
    EXPECT_EQ(words.count("merda"), 0u);

    GeneratorSettings settings;
    settings.mode = GeneratorSettings::Mode::Passphrase;
    settings.words = 6;
    settings.separator = QStringLiteral(".");
    settings.capitalise = true;
    settings.addDigit = true;
    QMap<QChar, qint64> digitCounts;
    for (int draw = 0; draw < 20000; ++draw) {
        const QStringList parts = PasswordGenerator::generate(settings).split(u'.');
        ASSERT_EQ(parts.size(), 6);
        int withDigit = 0;
        // Taken by copy, since the digit is cut off before the lookup: a part like "Casa7" is
        // looked up as "casa".
        for (QString part : parts) {
            ASSERT_TRUE(part.at(0).isUpper()) << part.toStdString();
            if (part.back().isDigit()) {
                ++withDigit;
                ++digitCounts[part.back()];
                part.chop(1);
            }
            ASSERT_EQ(words.count(part.toLower().toStdString()), 1u) << part.toStdString();
        }
        // One digit is added to the whole passphrase, at the end of one of its words, and not one
        // to each word.
        ASSERT_EQ(withDigit, 1);
    }
    // One digit in each of 20000 passphrases gives 2000 expected per digit.
    expectUniform(digitCounts, QStringLiteral("0123456789"));
}

TEST(PasswordGenerator, EntropyShownMatchesTheCountOfEquallyLikelyResults) {
    GeneratorSettings passphrase;
    passphrase.mode = GeneratorSettings::Mode::Passphrase;
    const double perWord = std::log2(static_cast<double>(passphraseWords().size()));
    GeneratorSettings withDigit = passphrase;
    withDigit.words = 3;
    withDigit.addDigit = true;

    // A term of the four-kind row is the count of strings that avoid some kinds: 44 = 68 − 24
    // leaves out the first, 19 = 8 + 11 leaves out the first two. Strings missing two kinds are
    // subtracted twice, hence the pairs added back, and the single kinds are then subtracted
    // again. The passphrase row relies on a default of 5 words without a digit; log2(30) stands
    // for 10 digits at 3 possible words.
    const struct {
        GeneratorSettings settings;
        double bits;
    } table[] = {
        // One kind: length × log2(its size).
        {characters(8, false, false, true, false, false), 8 * std::log2(10.0)},
        {characters(128, false, true, false, false, true), 128 * std::log2(25.0)},
        // Two kinds of 10 and 11 over 8 places: 21^8 − 11^8 − 10^8.
        {characters(8, false, false, true, true, false), std::log2(std::pow(21.0, 8) - std::pow(11.0, 8) - 1e8)},
        // Four kinds (24, 25, 8, 11) over 24 places, by inclusion and exclusion.
        {characters(24, true, true, true, true, true),
         std::log2(std::pow(68.0, 24) - std::pow(44.0, 24) - std::pow(43.0, 24) - std::pow(60.0, 24) -
                   std::pow(57.0, 24) + std::pow(19.0, 24) + std::pow(36.0, 24) + std::pow(33.0, 24) +
                   std::pow(35.0, 24) + std::pow(32.0, 24) + std::pow(49.0, 24) - std::pow(11.0, 24) -
                   std::pow(8.0, 24) - std::pow(25.0, 24) - std::pow(24.0, 24))},
        {passphrase, 5 * perWord},
        {withDigit, 3 * perWord + std::log2(30.0)},
    };
    // The tolerance is relative, as the rows range from about 27 to several hundred bits.
    for (const auto& row : table)
        EXPECT_NEAR(PasswordGenerator::entropyBits(row.settings), row.bits, 1e-6 * row.bits) << row.bits;
}

} // namespace
