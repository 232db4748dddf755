#pragma once
// What every route needs: the database, the outbox, the clock, the attempt limits and the few
// settings of this deployment.

#include "core/clock.h"
#include "mail/mail_outbox.h"
#include "security/attempt_limiter.h"
#include "storage/database.h"

#include <string>

struct ServerSettings {
    // Entries per change-log page.
    int pageSize = 500;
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
