#pragma once
// A clock the test sets by hand.

#include "vault/otp.h"

struct FakeOtpClock final : OtpClock {
    qint64 ms = 0;
    qint64 nowMs() const override { return ms; }
};
