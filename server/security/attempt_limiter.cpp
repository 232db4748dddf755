/*
 * Keeps one counter per subject name and starts it afresh when its window has run out. admit
 * checks all subjects before counting any of them, and giveBack takes one attempt off again. Both
 * hold the same mutex throughout, which the private helpers rely on.
 */
#include "security/attempt_limiter.h"

namespace {
// Bounds the table under a flood of distinct subjects; no window lasts longer than this.
constexpr std::size_t kPruneAbove = 10'000;
constexpr std::int64_t kLongestWindow = 24 * 60 * 60;
} // namespace

AttemptLimiter::AttemptLimiter(const Clock& clock)
    : m_clock(clock) {}

bool AttemptLimiter::admit(std::initializer_list<AttemptSubject> subjects) {
    std::lock_guard lock(m_mutex);
    const auto now = m_clock.now();
    for (const auto& subject : subjects)
        if (exhaustedAt(subject.name, subject.rule, now)) return false;
    if (m_windows.size() > kPruneAbove)
        std::erase_if(m_windows, [now](const auto& entry) { return now - entry.second.start >= kLongestWindow; });
    for (const auto& subject : subjects)
        ++current(subject.name, subject.rule, now).attempts;
    return true;
}

void AttemptLimiter::giveBack(std::initializer_list<AttemptSubject> subjects) {
    std::lock_guard lock(m_mutex);
    const auto now = m_clock.now();
    for (const auto& subject : subjects) {
        // An unknown name is skipped, since current would insert it.
        if (!m_windows.count(subject.name)) continue;
        auto& attempts = current(subject.name, subject.rule, now).attempts;
        // If the window has rolled over since admit, the count may already be 0 and must not go
        // negative.
        if (attempts > 0) --attempts;
    }
}

bool AttemptLimiter::exhaustedAt(const std::string& subject, AttemptRule rule, std::int64_t now) {
    if (!m_windows.count(subject)) return false;
    return current(subject, rule, now).attempts >= rule.limit;
}

AttemptLimiter::Window& AttemptLimiter::current(const std::string& subject, AttemptRule rule, std::int64_t now) {
    Window& window = m_windows[subject];
    // With start 100 and windowSeconds 60, time 159 still belongs to the window and 160 opens a
    // new one. A clock set back also restarts it, or the old window would last too long.
    if (now - window.start >= rule.windowSeconds || now < window.start) window = Window{now, 0};
    return window;
}
