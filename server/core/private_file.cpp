/*
 * Writes the content to a ".partial" neighbour, flushes it and renames it over the target; a
 * failed step throws with the path and the system's reason.
 */
#include "core/private_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {
[[noreturn]] void fail(const std::filesystem::path& file, const char* step) {
    throw std::runtime_error(std::string(step) + " " + file.string() + ": " + std::strerror(errno));
}
} // namespace

void writePrivateFile(const std::filesystem::path& file, std::string_view content) {
    auto partial = file;
    partial += ".partial";
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail(partial, "open");
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        // A signal may interrupt the call before it writes anything, so it is repeated; a short
        // write just advances the count and loops.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            fail(partial, "write");
        }
        written += static_cast<std::size_t>(n);
    }
    // The flush comes before the rename, so the final name is not given to content that has yet to
    // reach the disk.
    if (::fsync(fd) != 0 || ::close(fd) != 0) fail(partial, "sync");
    if (::rename(partial.c_str(), file.c_str()) != 0) fail(file, "rename");
}
