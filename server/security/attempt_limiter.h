#pragma once
// Counts attempts per subject (an e-mail, an address, an account) in fixed time windows, so
// guessing passwords, codes or links, and flooding mailboxes, meets 429 long before it succeeds.

#include "core/clock.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

struct AttemptRule {
    int limit;
    std::int64_t windowSeconds;
};

class AttemptLimiter {
public:
    explicit AttemptLimiter(const Clock& clock);

    // True when the subject has used up its attempts in the current window.
    [[nodiscard]] bool exhausted(const std::string& subject, AttemptRule rule);
    // Counts one attempt.
    void count(const std::string& subject, AttemptRule rule);

private:
    struct Window {
        std::int64_t start = 0;
        int attempts = 0;
    };
    Window& current(const std::string& subject, AttemptRule rule, std::int64_t now);
    void forgetOldWindows(std::int64_t now);

    const Clock& m_clock;
    std::mutex m_mutex;
    std::unordered_map<std::string, Window> m_windows;
};
