#pragma once
// Counts attempts per subject (an e-mail, an address, an account) in fixed time windows, so
// guessing passwords, codes or links, and flooding mailboxes, meets 429 long before it succeeds.

#include "core/clock.h"

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_map>

struct AttemptRule {
    int limit;
    std::int64_t windowSeconds;
};

struct AttemptSubject {
    std::string name;
    AttemptRule rule;
};

class AttemptLimiter {
public:
    explicit AttemptLimiter(const Clock& clock);

    // Counts an attempt for every subject and returns true, unless one of them has none left:
    // then nothing is counted and the answer is false. Checking and counting are one step, so
    // requests in parallel cannot all pass before any of them is counted.
    [[nodiscard]] bool admit(std::initializer_list<AttemptSubject> subjects);
    // Returns the attempt admit counted, for work that turned out well where only failures count.
    void giveBack(std::initializer_list<AttemptSubject> subjects);

private:
    struct Window {
        std::int64_t start = 0;
        int attempts = 0;
    };
    // These expect the mutex to be held.
    bool exhaustedAt(const std::string& subject, AttemptRule rule, std::int64_t now);
    Window& current(const std::string& subject, AttemptRule rule, std::int64_t now);

    const Clock& m_clock;
    std::mutex m_mutex;
    std::unordered_map<std::string, Window> m_windows;
};
