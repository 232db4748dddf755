#pragma once
// Sign-in passwords, kept only as Argon2id hashes.

#include <string>
#include <string_view>

std::string hashPassword(std::string_view password);
[[nodiscard]] bool verifyPassword(const std::string& hash, std::string_view password);
// Spends the same work as a real check, so an unknown e-mail answers as slowly as a wrong password.
void verifyAgainstNothing(std::string_view password);
