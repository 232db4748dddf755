#pragma once
// What every way of signing in shares: the attempt limits, the device name it carries and the
// answer {"token", "user": {"id", "email"}} with a new session.

#include "core/json.h"
#include "http/server_context.h"
#include "storage/account_store.h"
#include "storage/session_store.h"

#include <httplib.h>
#include <string>

class Connection;

std::string deviceNameField(const Json& body);

// Takes a sign-in attempt of the e-mail and of the caller's address before the password is
// checked, or ApiError 429 when either has used up its failures.
void takeSignInAttempt(ServerContext& context, const httplib::Request& request, const std::string& email);
// Gives the attempt back once the password proved right: only failures are counted.
void giveBackSignInAttempt(ServerContext& context, const httplib::Request& request, const std::string& email);

// The account when the e-mail and password match; spends the same time when the e-mail is unknown.
std::optional<Account> accountWithPassword(ServerContext& context, const std::string& email,
                                           const std::string& password);

Json openSignInSession(Connection& connection, const Account& account, const std::string& deviceName, std::int64_t now,
                       SessionKind kind = SessionKind::SignIn);
