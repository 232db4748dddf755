/*
 * Adds to the system time an offset that is read again from the optional file on each call.
 */
#include "core/clock.h"

#include <chrono>
#include <fstream>

Clock::Clock(std::filesystem::path offsetFile)
    : m_offsetFile(std::move(offsetFile)) {}

std::int64_t Clock::now() const {
    const auto real =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (!m_offsetFile) return real;
    std::ifstream in(*m_offsetFile);
    std::int64_t offset = 0;
    // A number out of range would leave the type's limit in offset, so a failed read sets it back
    // to zero.
    if (!(in >> offset)) offset = 0;
    return real + offset;
}
