#pragma once
// What every route needs: the database, the outbox, the clock, the attempt limits and the few
// settings of this deployment.

#include "core/clock.h"
#include "mail/mail_outbox.h"
#include "security/attempt_limiter.h"
#include "storage/database.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct ServerSettings {
    // A change-log page ends at this many entries, or before its envelopes pass pageBytes, so
    // neither side has to hold an unbounded answer.
    int pageSize = 500;
    std::size_t pageBytes = 8 * 1024 * 1024;
    // Bytes of sealed items an account may keep; the log keeps every version, so edits count too.
    std::int64_t accountQuotaBytes = 512LL * 1024 * 1024;
    // Scheme, host and port that links in mail point at.
    std::string publicOrigin;
};

struct ServerContext {
    Database& database;
    MailOutbox& outbox;
    const Clock& clock;
    AttemptLimiter& limiter;
    ServerSettings settings;
};
