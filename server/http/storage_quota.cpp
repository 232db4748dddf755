/*
 * Compares an account's stored bytes plus the added ones with its limit, which may be filled
 * exactly: with 90 of 100 used, 10 more fit and 11 bring ApiError 507.
 */
#include "http/storage_quota.h"

#include "http/api_error.h"
#include "storage/account_store.h"

bool fitsQuota(Connection& connection, const std::string& accountId, std::int64_t addedBytes,
               std::int64_t quotaBytes) {
    return addedBytes <= 0 || AccountStore(connection).storedBytes(accountId) + addedBytes <= quotaBytes;
}

void requireQuota(Connection& connection, const std::string& accountId, std::int64_t addedBytes,
                  std::int64_t quotaBytes) {
    if (!fitsQuota(connection, accountId, addedBytes, quotaBytes)) throw ApiError(507, refusals::kQuotaReached);
}
