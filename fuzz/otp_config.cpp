// Authenticator keys as a person pastes them or a damaged entry holds them: a bare Base32 secret
// or an otpauth URI with any parameters. Whatever otpConfig accepts must give a code.

#include "fuzz_input.h"

#include "core/failures.h"
#include "vault/otp.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = inputText(data, size);
    const QString key = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    try {
        const OtpConfig config = otpConfig(key);
        const OtpCode code = totp(key, [] { return qint64(1700000000000); });
        if (code.code.size() != config.digits || code.secondsLeft < 1 || code.secondsLeft > config.period) std::abort();
    } catch (const MessageFailure&) {
    }
    return 0;
}
