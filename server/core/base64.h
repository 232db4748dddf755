#pragma once
// Base64 through libsodium: the standard alphabet with padding for what clients send, and the
// URL-safe alphabet without padding for tokens that travel in links.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<unsigned char>;

std::string encodeBase64(std::span<const unsigned char> bytes);
std::string encodeBase64Url(std::span<const unsigned char> bytes);

// Strict decoding of the standard alphabet with padding: nullopt for anything else.
std::optional<Bytes> decodeBase64(std::string_view text);
