#pragma once
// Writing personal items: a new item at revision 1, or a replacement only when "If-Match" names
// the item's current revision. With an "Idempotency-Key", the first answer is kept and a retry
// gets it again without writing twice.

#include "http/server_context.h"

#include <httplib.h>
#include <optional>
#include <string>

// existingId: the item to replace, or nullopt to create one.
void writeItem(ServerContext& context, const httplib::Request& request, httplib::Response& response,
               const std::optional<std::string>& existingId);
