#pragma once
// Writing personal items: a new item at revision 1, or a replacement only when "If-Match" names
// the item's current revision. With an "Idempotency-Key", the first answer is kept and a retry
// gets it again without writing twice.

#include "http/server_context.h"

#include <httplib.h>
#include <optional>
#include <string>

// POST /vault/items/batch {"items": [{"idempotency_key"?, "id", "key_id", "envelope", "deleted"}]}:
// up to kMaxBatchItems new items in one transaction, each answered as its own creation would be
// ({"items": [{"item_id", "revision"}]}) and each under its own idempotency key. One refused item
// refuses the whole batch, naming its position, and nothing of it is written.
inline constexpr std::size_t kMaxBatchItems = 500;
void writeItemBatch(ServerContext& context, const httplib::Request& request, httplib::Response& response);

// existingId: the item to replace, or nullopt to create one.
void writeItem(ServerContext& context, const httplib::Request& request, httplib::Response& response,
               const std::optional<std::string>& existingId);
