#pragma once
// What every way of signing in shares: the attempt limits, the device name it carries and the
// answer {"token", "user": {"id", "email"}} with a new session.

#include "core/json.h"
#include "http/server_context.h"
#include "storage/account_store.h"

#include <httplib.h>
#include <string>

class Connection;

std::string deviceNameField(const Json& body);

// ApiError 429 while the e-mail or the caller's address has used up its failed sign-ins.
void requireSignInAttemptsLeft(ServerContext& context, const httplib::Request& request, const std::string& email);
void countFailedSignIn(ServerContext& context, const httplib::Request& request, const std::string& email);

// The account when the e-mail and password match; spends the same time when the e-mail is unknown.
std::optional<Account> accountWithPassword(ServerContext& context, const std::string& email,
                                           const std::string& password);

Json openSignInSession(Connection& connection, const Account& account, const std::string& deviceName, std::int64_t now);
