#pragma once
// Generated passwords and passphrases, as "Opções do gerador" sets them. Every random choice is
// libsodium's uniform number (no modulo bias); a password that misses a chosen kind of character
// is drawn again, so every password with all chosen kinds is equally likely and the entropy shown
// is exact.

#include "core/generator_settings.h"

#include <QString>

class PasswordGenerator {
public:
    // The characters of each kind; with avoidLookAlikes, without I, O, l, 0 and 1.
    static QString upperCase(bool avoidLookAlikes);
    static QString lowerCase(bool avoidLookAlikes);
    static QString digits(bool avoidLookAlikes);
    static QString symbols();

    // A new password or passphrase for the settings (brought inside their ranges first).
    static QString generate(const GeneratorSettings& settings);

    // The entropy in bits of what generate gives for these settings: log2 of the number of
    // equally likely results.
    static double entropyBits(const GeneratorSettings& settings);
};
