#pragma once
// One storage quota per account: its personal change log and the current items of the
// collections it owns, whoever wrote them, count together against --account-quota-mib.

#include <cstdint>
#include <string>

class Connection;

// Whether the account may keep addedBytes more. Writes that add nothing always fit.
bool fitsQuota(Connection& connection, const std::string& accountId, std::int64_t addedBytes,
               std::int64_t quotaBytes);
// ApiError 507 when the bytes do not fit.
void requireQuota(Connection& connection, const std::string& accountId, std::int64_t addedBytes,
                  std::int64_t quotaBytes);
