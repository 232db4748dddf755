#pragma once
// The status codes the keychain channel reports in an error's details. The app maps the first
// three to its own messages; anything else is a plain keychain failure.

#include <QtGlobal>

namespace KeychainStatus {
inline constexpr qint64 kCancelled = -128;               // the person dismissed the system prompt
inline constexpr qint64 kNotAvailable = -25291;          // no keychain service to talk to
inline constexpr qint64 kInteractionNotAllowed = -25308; // the keychain is locked and may not ask now
inline constexpr qint64 kBadArguments = -50;             // the call itself was malformed
inline constexpr qint64 kUnimplemented = -4;             // a protection this backend cannot give
inline constexpr qint64 kFailed = -26276;                // any other failure of the backend
} // namespace KeychainStatus
