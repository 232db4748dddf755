#pragma once
// The word list of generated passphrases, made at build time from the Portuguese dictionary:
// common words of 4 to 8 letters without accents, sorted, each once.

#include <span>
#include <string_view>

std::span<const std::string_view> passphraseWords();
