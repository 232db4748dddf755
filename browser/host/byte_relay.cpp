/*
 * One thread carries bytes both ways between a descriptor pair and a Unix socket, writing each
 * chunk out in full before reading the next, so order holds and nothing stays buffered between
 * rounds.
 */
#include "byte_relay.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A write may accept only part: if 10000 of 16384 bytes go out, the loop retries with the
// remaining 6384.
bool writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// Moves what can be read from `from` to `to`; false once `from` ended or either failed.
bool pump(int from, int to) {
    char buffer[16384];
    ssize_t got = ::read(from, buffer, sizeof buffer);
    while (got < 0 && errno == EINTR)
        got = ::read(from, buffer, sizeof buffer);
    return got > 0 && writeAll(to, buffer, got);
}

} // namespace

int connectLocalSocket(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Using >= leaves room for the terminating zero, which strcpy also copies.
    if (std::strlen(path) >= sizeof address.sun_path) return -1;
    std::strcpy(address.sun_path, path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void relayBytes(int in, int out, int socket) {
    pollfd watched[2] = {{in, POLLIN, 0}, {socket, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up can come without POLLIN; pump then reads any remaining bytes, or gets 0
            // and ends the relay.
            if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const bool fromBrowser = i == 0;
            if (!pump(watched[i].fd, fromBrowser ? socket : out)) return;
        }
    }
}
