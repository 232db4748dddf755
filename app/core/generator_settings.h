#pragma once
// What "Opções do gerador" lets a person choose for a generated password: characters of chosen
// kinds, or a passphrase of words from the built-in list. Plain values, kept per device.

#include <QString>
#include <QStringList>

struct GeneratorSettings {
    enum class Mode { Characters, Passphrase };

    static constexpr int kMinLength = 8;
    static constexpr int kMaxLength = 128;
    static constexpr int kMinWords = 3;
    static constexpr int kMaxWords = 12;

    Mode mode = Mode::Characters;
    int length = 24;
    bool upper = true;
    bool lower = true;
    bool digits = true;
    bool symbols = true;
    bool avoidLookAlikes = true; // leaves out I, O, l, 0 and 1
    int words = 5;
    QString separator = QStringLiteral("-");
    bool capitalise = false;
    bool addDigit = false;

    // The separators offered between words.
    static QStringList separators() {
        return {QStringLiteral("-"), QStringLiteral("."), QStringLiteral("_"), QStringLiteral(" ")};
    }

    // The same choices brought inside the offered ranges; with no kind chosen, lower case.
    GeneratorSettings bounded() const {
        GeneratorSettings result = *this;
        result.length = qBound(kMinLength, length, kMaxLength);
        result.words = qBound(kMinWords, words, kMaxWords);
        if (!separators().contains(separator)) result.separator = QStringLiteral("-");
        if (!upper && !lower && !digits && !symbols) result.lower = true;
        return result;
    }

    bool operator==(const GeneratorSettings&) const = default;
};
