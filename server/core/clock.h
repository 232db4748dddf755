#pragma once
// The server's wall clock in seconds since the Unix epoch. Every expiry and rate window reads
// time through it, so tests can move time without sleeping.

#include <cstdint>
#include <filesystem>
#include <optional>

class Clock {
public:
    // The real clock.
    Clock() = default;
    // A clock shifted by the number of seconds written in offsetFile (read on every call; a
    // missing or unreadable file counts as no shift). Only the hidden test option of `serve` makes one.
    explicit Clock(std::filesystem::path offsetFile);

    std::int64_t now() const;

private:
    std::optional<std::filesystem::path> m_offsetFile;
};
