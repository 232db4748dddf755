/*
 * Asks the kernel for the peer's user id through SO_PEERCRED; a failed call or an answer of
 * another size gives nothing.
 */
#include "bridge/peer_credentials.h"

#include <QtGlobal>
#include <sys/socket.h>

std::optional<uid_t> peerUserId(qintptr socketDescriptor) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}
