#pragma once
// Who may do what in a shared collection. Someone outside a collection learns nothing of it
// (404); a member who lacks the right gets 403: only the owner renames, invites, withdraws,
// grants and re-keys, and "view" members only read.

#include "storage/collection_store.h"
#include "storage/session_store.h"

#include <string>

class Connection;

enum class SharingRight { Read, Write, Manage };

// The session's membership of the collection, or ApiError 404/403 when it lacks the right.
Membership requireRight(Connection& connection, const std::string& collectionId, const Session& session,
                        SharingRight right);

namespace refusals {
inline constexpr const char* kStaleCollection = "O compartilhamento foi alterado. Sincronize novamente.";
inline constexpr const char* kInvitationNotFound = "Convite não encontrado.";
inline constexpr const char* kAlreadyMember = "Esta pessoa já participa do compartilhamento.";
} // namespace refusals
