#pragma once
// The main of benchmark programs that talk to a real ferrovane-server: a QCoreApplication,
// libsodium, and one TestServer for the whole run. What a benchmark keeps between its runs and
// must let go of while the server and the application still exist, it hands to atServerStop.

#include "fixtures/test_server.h"
#include "net/api_client.h"

#include <functional>

TestServer& benchServer();
void atServerStop(std::function<void()> release);

// Adds an account that signs in with the tests' authenticator, signs it in through api and returns
// its user id and session token.
struct BenchAccount {
    QString userId;
    QString token;
};
BenchAccount signInNewAccount(ApiClient& api, const QString& email);
