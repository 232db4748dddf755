/*
 * Builds the accounts, key material and request bodies the server tests send. signIn() creates an
 * account and logs it in, openVault() puts that token on a client and registers the trust key with
 * a keyring, and trust() then swaps the token for the one earned by signing a nonce. The server's
 * clock is shared state: asking for a fresh authenticator code moves it forward for everything in
 * the test.
 */
#include "server_fixture.h"

#include "crypto/base64.h"
#include "crypto/trust_key.h"

#include <QUuid>
#include <sodium.h>
#include <thread>
#include <vector>

std::string newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::string randomBase64(std::size_t bytes) {
    std::vector<unsigned char> data(bytes);
    randombytes_buf(data.data(), data.size());
    return toBase64(std::span<const unsigned char>(data)).toStdString();
}

Json sampleEnvelope(std::size_t ciphertextBytes) {
    return {{"version", 1},
            {"algorithm", "xchacha20poly1305"},
            {"nonce", randomBase64(24)},
            {"ciphertext", randomBase64(ciphertextBytes)}};
}

Json sampleKeyring(const std::string& keyId, int version) {
    // A version other than 2 falls through to the version 1 form.
    if (version == 2) return {{"version", 2}, {"key_id", keyId}, {"recovery", sampleEnvelope()}};
    return {{"version", 1},
            {"key_id", keyId},
            {"kdf", {{"algorithm", "argon2id13"}, {"ops", 3}, {"memory", 67108864}}},
            {"salt", randomBase64(16)},
            {"wrapped", sampleEnvelope()},
            {"recovery", sampleEnvelope()}};
}

namespace {

TrustKey trustKeyFor(const std::string& userId) {
    // Drawn once per process: a new key per call would make proofOf() sign with a key that does
    // not match the one trustKeyOf() gave for registration.
    static const SecureKey vaultKey = SecureKey::random();
    return TrustKey(vaultKey, QString::fromStdString(userId));
}

} // namespace

Json vaultInitialization(const Json& keyring, const std::string& userId) {
    Json body = keyring;
    body["trust_key"] = trustKeyOf(userId);
    return body;
}

std::string trustKeyOf(const std::string& userId) {
    return trustKeyFor(userId).publicKeyText().toStdString();
}

Json proofOf(const std::string& userId, const QString& nonce) {
    return {{"nonce", nonce.toStdString()}, {"signature", trustKeyFor(userId).signNonce(nonce).toStdString()}};
}

std::string ServerTest::freshAuthenticatorCode() {
    constexpr qint64 kStep = 30;
    // At second 100 this moves 20 seconds to 120; exactly on a boundary it moves a full 30, so the
    // step does change.
    server.shiftClock(kStep - server.now() % kStep);
    return server.authenticatorCode(TestServer::kAuthenticatorSecret).toStdString();
}

Json ServerTest::loginBody(const std::string& email, const std::string& password, const std::string& otp) {
    return {{"email", email}, {"password", password}, {"otp", otp}, {"device_name", kDevice}};
}

SignedIn ServerTest::signIn(const std::string& email) {
    SignedIn account;
    account.email = email;
    account.password = kPassword;
    // A new account has used no code yet, so the login below can take the current one without
    // moving the clock.
    account.userId =
        server.addAccount(QString::fromStdString(email), kPassword, TestServer::kAuthenticatorSecret).toStdString();
    const auto reply =
        api.post("/auth/login",
                 loginBody(email, kPassword, server.authenticatorCode(TestServer::kAuthenticatorSecret).toStdString()));
    EXPECT_EQ(reply.status, 200) << reply.text;
    if (reply.status == 200) account.token = reply.body["token"].get<std::string>();
    return account;
}

Reply ServerTest::proveTrust(ServerClient& client, const std::string& userId) {
    const auto challenge = client.post("/auth/trust/challenge");
    // A refused challenge is returned as it is, so the caller sees the status of the step that
    // failed.
    if (challenge.status != 200) return challenge;
    return client.post("/auth/trust",
                       proofOf(userId, QString::fromStdString(challenge.body["nonce"].get<std::string>())));
}

std::string ServerTest::signInAgain(const std::string& email) {
    // An earlier login may have used the current step's code, so this one moves on to the next
    // step.
    const auto reply = api.post("/auth/login", loginBody(email, kPassword, freshAuthenticatorCode()));
    EXPECT_EQ(reply.status, 200) << reply.text;
    return reply.status == 200 ? reply.body["token"].get<std::string>() : std::string();
}

void ServerTest::trust(ServerClient& client, const std::string& userId) {
    const auto reply = proveTrust(client, userId);
    // A failed ASSERT leaves just this function: the client keeps its sign-in token and the caller
    // carries on.
    ASSERT_EQ(reply.status, 200) << reply.text;
    client.setToken(reply.body["token"].get<std::string>());
}

std::string ServerTest::openVault(ServerClient& client, const SignedIn& account) {
    client.setToken(account.token);
    const auto keyId = newUuid();
    const auto reply = client.post("/vault/initialize", vaultInitialization(sampleKeyring(keyId), account.userId));
    EXPECT_EQ(reply.status, 201) << reply.text;
    return keyId;
}

std::vector<int> ServerTest::postInParallel(const std::string& path, const Json& body, int clients) {
    std::vector<int> statuses(static_cast<std::size_t>(clients));
    std::vector<std::thread> senders;
    // The vector has its full size before the threads start, so the captured references stay valid
    // and each thread writes its own slot. Every thread builds its own client, which holds no
    // token.
    for (auto& status : statuses)
        senders.emplace_back([&] { status = ServerClient(server).post(path, body).status; });
    for (auto& sender : senders)
        sender.join();
    return statuses;
}

Json ServerTest::newItem(const std::string& id, const std::string& keyId, bool deleted) {
    return {{"id", id}, {"key_id", keyId}, {"envelope", sampleEnvelope()}, {"deleted", deleted}};
}
