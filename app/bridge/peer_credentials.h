#pragma once
// Who is at the other end of a local socket, as the kernel tells it.

#include <QtGlobal>
#include <optional>
#include <sys/types.h>

// The user id of the process that connected socketDescriptor, or nothing when it cannot be told.
std::optional<uid_t> peerUserId(qintptr socketDescriptor);
