# Writes the passphrase word list as a C++ source, at build time, from a system dictionary:
# lower-case words of 4 to 8 plain letters (no accents, no proper names), less the words listed in
# EXCLUDED. Run as: cmake -DDICTIONARY=… -DEXCLUDED=… -DOUTPUT=… -P passphrase_words.cmake
set(letter "[a-z]")
file(STRINGS "${DICTIONARY}" words ENCODING UTF-8
     REGEX "^${letter}${letter}${letter}${letter}${letter}?${letter}?${letter}?${letter}?$")
file(STRINGS "${EXCLUDED}" excluded REGEX "^[a-z]")
list(REMOVE_ITEM words ${excluded})
list(REMOVE_DUPLICATES words)
list(SORT words)
list(LENGTH words count)
# A passphrase word must carry at least the 12.9 bits of a five-dice word.
if(count LESS 7776)
  message(FATAL_ERROR "${DICTIONARY} gives only ${count} passphrase words; at least 7776 are needed.")
endif()
list(JOIN words "\",\n\"" joined)
file(WRITE "${OUTPUT}.part" "// Made at build time from ${DICTIONARY}; do not edit.
#include \"vault/passphrase_words.h\"

namespace {
constexpr std::string_view kWords[] = {\n\"${joined}\"};
} // namespace

std::span<const std::string_view> passphraseWords() { return kWords; }
")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
