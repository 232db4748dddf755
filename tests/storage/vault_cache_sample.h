#pragma once
// Well-formed offline copies for the cache tests. Deterministic, so the crash test's writer
// process and the test itself build the very same bytes.

#include "core/json.h"

#include <cstddef>
#include <string>

inline constexpr const char* kSampleUserId = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kSampleKeyId = "22222222-2222-4222-8222-222222222222";

// Standard Base64 of `bytes` bytes of one repeated value.
std::string sampleBase64(std::size_t bytes, unsigned char fill = 0x5a);
Json sampleEnvelope(std::size_t ciphertextBytes = 48);
// The identifier of the n-th sample item, lower-case.
std::string sampleItemId(std::size_t n);
// A document with a version 1 keyring and itemCount items sealed under its key.
Json sampleCacheDocument(std::size_t itemCount, std::size_t ciphertextBytes = 48);
