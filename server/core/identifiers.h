#pragma once
// Identifiers of accounts, items, keys and requests: UUID version 4 in lower-case text.

#include <string>
#include <string_view>

// True for the 8-4-4-4-12 form in lower-case hexadecimal digits, exactly.
bool isIdentifier(std::string_view text);

// True for an identifier that is a random UUID: version digit 4, variant digit 8, 9, a or b.
bool isRandomIdentifier(std::string_view text);

// A new random UUID version 4.
std::string newIdentifier();
