#pragma once
// Strict reading of request members: a member that is missing, of the wrong type or out of
// bounds is ApiError 400 naming it.

#include "core/json.h"

#include <cstdint>
#include <initializer_list>
#include <string>

[[noreturn]] void rejectField(const char* key);

// Text of at most maxBytes UTF-8 bytes; empty text only when allowEmpty.
std::string textField(const Json& body, const char* key, std::size_t maxBytes, bool allowEmpty = false);
// A lower-case UUID.
std::string identifierField(const Json& body, const char* key);
// An integer (never a boolean or a fraction).
std::int64_t integerField(const Json& body, const char* key);
bool booleanField(const Json& body, const char* key);
// Standard Base64 whose decoded length lies within the bounds; returns the text as sent.
std::string base64Field(const Json& body, const char* key, std::size_t minBytes, std::size_t maxBytes);
// Refuses members outside the allowed ones.
void allowOnly(const Json& body, std::initializer_list<const char*> allowed);
