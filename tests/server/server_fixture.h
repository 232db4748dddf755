#pragma once
// What the server tests share: a fresh server per test, a client for it, accounts that are
// signed in, and well-formed sealed values with random contents (the server cannot tell them
// from real ones, and never needs to).

#include "fixtures/test_server.h"
#include "server_client.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

std::string newUuid();
std::string randomBase64(std::size_t bytes);
Json sampleEnvelope(std::size_t ciphertextBytes = 48);
// A version 2 keyring, or version 1 with the password wrapping.
Json sampleKeyring(const std::string& keyId, int version = 2);
// The body of "/vault/initialize": the keyring with the account's trust key beside its members.
// Every account of these tests derives its trust key from one fixed vault key.
Json vaultInitialization(const Json& keyring, const std::string& userId);
// The trust key's public half for the account, as registered.
std::string trustKeyOf(const std::string& userId);
// The body of "/auth/trust": the nonce signed with the account's trust key.
Json proofOf(const std::string& userId, const QString& nonce);

struct SignedIn {
    std::string userId;
    std::string email;
    std::string password;
    std::string token;
};

class ServerTest : public ::testing::Test {
protected:
    // serveArguments go to the server's `serve` command.
    explicit ServerTest(const QStringList& serveArguments = {})
        : server(serveArguments) {}

    static constexpr const char* kPassword = "senha de entrada";
    static constexpr const char* kDevice = "Ferrovane em macos";

    // Creates an account with an authenticator and signs it in with a password and a code.
    SignedIn signIn(const std::string& email);
    // Moves the server's clock to the start of the next authenticator step and returns that step's
    // code: one no earlier sign-in has used, good for the next 30 seconds.
    std::string freshAuthenticatorCode();
    // A new sign-in session of an account made by signIn, as another device of it would open.
    std::string signInAgain(const std::string& email);
    // The login request body for an account of signIn's kind.
    Json loginBody(const std::string& email, const std::string& password, const std::string& otp);
    // Trusts the client's device with the account's trust key: its sign-in token is exchanged for
    // the device's own.
    void trust(ServerClient& client, const std::string& userId);
    // Asks for a nonce and answers it signed with the account's trust key.
    Reply proveTrust(ServerClient& client, const std::string& userId);
    // Signs in and stores a version 2 keyring; returns its key id.
    std::string openVault(ServerClient& client, const SignedIn& account);
    // Posts the same body from `clients` connections at once; returns the statuses in no order.
    std::vector<int> postInParallel(const std::string& path, const Json& body, int clients);
    // A new personal item body.
    Json newItem(const std::string& id, const std::string& keyId, bool deleted = false);

    TestServer server;
    ServerClient api{server};
};
