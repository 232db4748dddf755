/*
 * Looks up the caller's membership and hands it back, so a route can go on with the collection's
 * owner, revision and key version.
 */
#include "http/sharing_access.h"

#include "http/api_error.h"

Membership requireRight(Connection& connection, const std::string& collectionId, const Session& session,
                        SharingRight right) {
    auto membership = CollectionStore(connection).membership(collectionId, session.accountId);
    if (!membership) throw ApiError(404, "Compartilhamento não encontrado.");
    const auto& permission = membership->member.permission;
    // Ownership is decided by ownerId, not by the permission text. Read passes both checks:
    // membership is enough.
    if (right == SharingRight::Manage && membership->collection.ownerId != session.accountId)
        throw ApiError(403, "Apenas o proprietário administra este compartilhamento.");
    if (right == SharingRight::Write && permission != "owner" && permission != "edit")
        throw ApiError(403, "Você tem permissão somente de leitura neste compartilhamento.");
    return std::move(*membership);
}
