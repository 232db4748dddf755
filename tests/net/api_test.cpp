// The app's server client, against the reference server over real HTTPS and against servers that
// misbehave on purpose: failure kinds, exact headers, character sets, the response-head limit.

#include "fixtures/run_task.h"
#include "fixtures/test_server.h"
#include "net/api_client.h"
#include "core/failures.h"
#include "fixtures/scripted_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace std::chrono_literals;

// What a request ended in: the failure's kind and text, or "answer" and the object's JSON text.
struct Outcome {
    std::string kind;
    QString text;
    // Compares kind and text together, so one EXPECT_EQ covers both.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Outcome.
// Without it a mismatch would be printed as raw bytes.
void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.kind << ": " << outcome.text.toStdString();
}

// The first matching cast wins, so a kind derived from another listed one would have to be tested
// before it. A kind missing from the list gives a name that no test expects, which makes the
// comparison fail.
std::string kindOf(const Failure& failure) {
    if (dynamic_cast<const MessageFailure*>(&failure)) return "MessageFailure";
    if (dynamic_cast<const ServerFailure*>(&failure)) return "ServerFailure";
    if (dynamic_cast<const SessionExpired*>(&failure)) return "SessionExpired";
    if (dynamic_cast<const NetworkFailure*>(&failure)) return "NetworkFailure";
    if (dynamic_cast<const TimeoutFailure*>(&failure)) return "TimeoutFailure";
    return "other failure";
}

// Runs the request to its end and turns both ways out into one comparable value. The failure is
// caught by reference, so its real type survives for kindOf. An exception that is not a Failure
// passes through and fails the test.
Outcome outcomeOf(QCoro::Task<Json> request) {
    try {
        return {"answer", QString::fromStdString(runTask(std::move(request)).dump())};
    } catch (const Failure& failure) {
        return {kindOf(failure), failure.text()};
    }
}

class ApiTest : public ::testing::Test {
protected:
    // One server serves the whole suite, so an account added by one test remains for those after
    // it.
    static void SetUpTestSuite() { server = new TestServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // The defaults are a generous silence limit and the client's normal body limit; tests of a
    // limit pass a small value of their own.
    std::unique_ptr<ApiClient> clientFor(const QString& baseUrl, std::chrono::milliseconds silence = 5s,
                                         qint64 bodyBytes = ApiLimits{}.bodyBytes) {
        // The client asks for the token through a callback into the fixture, so setting the token
        // later affects requests of a client that already exists. The client must not outlive the
        // fixture.
        return std::make_unique<ApiClient>(
            baseUrl, server->caFile(), [this] { return token; }, ApiLimits{silence, bodyBytes});
    }

    static inline TestServer* server = nullptr;
    // Starts empty in each test, which stands for being signed out.
    std::optional<QString> token;
};

TEST_F(ApiTest, ReferenceServerAnswersAndSessionExpiryOnlyOutsideAuth) {
    const QString email = QStringLiteral("api@example.com");
    server->addAccount(email, "senha de entrada", TestServer::kAuthenticatorSecret);
    auto api = clientFor(server->baseUrl());
    // The authenticator code is computed on every call, so the second login does not send one that
    // has meanwhile run out.
    const auto login = [&](const char* password) {
        return api->request("/auth/login", "POST",
                            Json{{"email", email.toStdString()},
                                 {"password", password},
                                 {"otp", server->authenticatorCode(TestServer::kAuthenticatorSecret).toStdString()},
                                 {"device_name", "Ferrovane em macos"}});
    };

    // A refused login keeps the server's own sentence, because there is no session yet that could
    // expire. The vault request below, sent without a token, becomes a session expiry instead.
    EXPECT_EQ(outcomeOf(login("senha errada")), (Outcome{"ServerFailure", "E-mail, senha ou código incorretos."}));
    EXPECT_EQ(outcomeOf(api->request("/vault/keys")), (Outcome{"SessionExpired", "SESSION_EXPIRED"}));

    const Json session = runTask(login("senha de entrada"));
    // The client made before the login picks this token up on its next request.
    token = QString::fromStdString(session["token"].get<std::string>());
    const Json keys = runTask(api->request("/vault/keys"));
    // A new account answers with the keyring key present and null. The presence check comes first
    // so that the lookup on the const object has a key to find.
    EXPECT_TRUE(keys.contains("keyring") && keys["keyring"].is_null()) << keys.dump();
}

TEST_F(ApiTest, AnswersBecomeObjectsOrTheFailureTheirStatusAndBodyCall) {
    // At 200,000 bytes this is far below the body limit, so it is the nesting that gets it
    // refused.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    // An error status gives the server's message, or a general sentence when there is no message
    // string. A 401 outside /auth/ is a session expiry whatever the message says. The body is
    // parsed before the status of a 500 counts, so an empty or HTML body is reported as invalid
    // JSON.
    const struct Case {
        const char* name;
        QString path;
        // The bytes c3 a9 are é in UTF-8 but Ã© in Latin-1, so the same body tells whether the
        // content type chose the right character set. The UTF-16 case is four bytes, two per
        // character, and needs its length given because of the zeros.
        ScriptedServer::Answer answer;
        // Positions in JSON errors count from 1. An empty body fails at 1; in the malformed UTF-8
        // case six characters come before the bad byte, so it fails at 7.
        Outcome expected;
    } cases[] = {
        {"500 with a message",
         "/vault/keys",
         ScriptedServer::reply(500, R"({"error":{"message":"x"}})"),
         {"ServerFailure", "x"}},
        {"500 with {}", "/vault/keys", ScriptedServer::reply(500, "{}"), {"ServerFailure", "Falha de conexão."}},
        {"409 with a null message",
         "/vault/items",
         ScriptedServer::reply(409, R"({"error":{"message":null}})"),
         {"ServerFailure", "Falha de conexão."}},
        {"401 outside /auth/",
         "/vault/keys",
         ScriptedServer::reply(401, R"({"error":{"message":"y"}})"),
         {"SessionExpired", "SESSION_EXPIRED"}},
        {"401 on /auth/",
         "/auth/login",
         ScriptedServer::reply(401, R"({"error":{"message":"y"}})"),
         {"ServerFailure", "y"}},
        {"500 with an empty body",
         "/vault/keys",
         ScriptedServer::reply(500, ""),
         {"MessageFailure", "JSON inválido na posição 1."}},
        {"500 with an HTML page",
         "/vault/keys",
         ScriptedServer::reply(500, "<html><body>Erro</body></html>", "text/html"),
         {"MessageFailure", "JSON inválido na posição 1."}},
        {"200 with a list",
         "/vault/keys",
         ScriptedServer::reply(200, "[1,2]"),
         {"MessageFailure", "A resposta não é um objeto JSON."}},
        {"200 nested too deep",
         "/vault/keys",
         ScriptedServer::reply(200, deep),
         {"MessageFailure", "JSON com aninhamento excessivo."}},
        {"201 object", "/vault/items", ScriptedServer::reply(201, R"({"ok":true})"), {"answer", R"({"ok":true})"}},
        {"UTF-8 without a character set",
         "/vault/keys",
         ScriptedServer::reply(200, "{\"a\":\"\xc3\xa9\"}"),
         {"answer", "{\"a\":\"é\"}"}},
        {"named Latin-1",
         "/vault/keys",
         ScriptedServer::reply(200, "{\"a\":\"\xe9\"}", "application/json; charset=ISO-8859-1"),
         {"answer", "{\"a\":\"é\"}"}},
        {"quoted UTF-16",
         "/vault/keys",
         ScriptedServer::reply(200, QByteArray("{\0}\0", 4), "application/json; charset=\"utf-16le\""),
         {"answer", "{}"}},
        {"not JSON, so Latin-1",
         "/vault/keys",
         ScriptedServer::reply(200, "{\"a\":\"\xc3\xa9\"}", "text/plain"),
         {"answer", "{\"a\":\"Ã©\"}"}},
        {"malformed UTF-8",
         "/vault/keys",
         ScriptedServer::reply(200, "{\"a\":\"\xff\"}"),
         {"MessageFailure", "JSON inválido na posição 7."}},
        {"unknown character set",
         "/vault/keys",
         ScriptedServer::reply(200, "{}", "application/json; charset=x-nenhum"),
         {"MessageFailure", "Conjunto de caracteres desconhecido na resposta: x-nenhum."}},
    };
    for (const auto& c : cases) {
        // Each case gets its own server and client. The handler refers to the current case, which
        // outlives both because they end with the loop pass.
        ScriptedServer scripted(*server, [&](const ScriptedServer::Request&) { return c.answer; });
        auto api = clientFor(scripted.baseUrl());
        EXPECT_EQ(outcomeOf(api->request(c.path)), c.expected) << c.name;
    }
}

TEST_F(ApiTest, SendsTheDefaultHeadersInOrderAndTheCallersLast) {
    ScriptedServer scripted(*server, [](const ScriptedServer::Request&) { return ScriptedServer::reply(200, "{}"); });
    auto api = clientFor(scripted.baseUrl());

    // Sent before a token is set, so one client shows the headers both without and with
    // authorization.
    runTask(api->request("/vault/keys"));
    token = QStringLiteral("t0k3n");
    // The key order matters here, since the body is compared as text further down.
    const Json body = {{"key_id", "k"}, {"deleted", false}, {"envelope", {{"version", 1}}}};
    runTask(api->request("/vault/items/abc", "PUT", body,
                         {{"If-Match", "4"}, {"Idempotency-Key", "idem"}, {"content-type", "text/plain"}}));

    // Stops the test before the indexing below if a request is missing.
    ASSERT_EQ(scripted.requests().size(), 2);
    const auto& plain = scripted.requests()[0];
    EXPECT_EQ(plain.method, "GET");
    EXPECT_EQ(plain.target, "/api/v1/vault/keys");
    EXPECT_EQ(plain.header("Content-Type"), "application/json");
    EXPECT_EQ(plain.header("X-Client-Type"), "native");
    EXPECT_FALSE(plain.header("Authorization")) << "no token, no header at all";
    EXPECT_EQ(plain.header("Accept-Encoding"), "identity");
    // A GET carries no body, although the content type header is sent all the same.
    EXPECT_TRUE(plain.body.isEmpty());

    const auto& put = scripted.requests()[1];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.target, "/api/v1/vault/items/abc");
    // Keys go out in the order they were written: key_id comes before deleted, so they are not
    // sorted by name.
    EXPECT_EQ(put.body, R"({"key_id":"k","deleted":false,"envelope":{"version":1}})");
    EXPECT_EQ(put.header("Authorization"), "Bearer t0k3n");
    EXPECT_EQ(put.header("If-Match"), "4");
    EXPECT_EQ(put.header("Idempotency-Key"), "idem");
    EXPECT_EQ(put.header("Content-Type"), "text/plain") << "a caller's header replaces the default";
    // Keeps only the three headers the client sets itself, in the order received and in lower
    // case, since header names ignore case.
    QList<QByteArray> ours;
    for (const QByteArray& name : put.headerNames()) {
        if (QList<QByteArray>{"content-type", "x-client-type", "authorization"}.contains(name.toLower()))
            ours.append(name.toLower());
    }
    // The caller gave content-type last, yet it stands first: the replacement takes the place of
    // the default.
    EXPECT_EQ(ours, (QList<QByteArray>{"content-type", "x-client-type", "authorization"}));
    // Both spellings are counted, so a default sent next to the caller's header would make the sum
    // differ from 1.
    EXPECT_EQ(put.headers.count({"Content-Type", "text/plain"}) + put.headers.count({"content-type", "text/plain"}), 1);
}

TEST_F(ApiTest, AnHttpBaseAddressFailsBeforeAnyNetworkAccess) {
    // A real listener is open on the port, so an attempted connection would show up as pending.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    auto api = clientFor(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(listener.serverPort()));
    EXPECT_EQ(outcomeOf(api->request("/vault/keys")), (Outcome{"ServerFailure", "A API deve usar HTTPS."}));
    // Runs the event loop for a moment, giving a late connection time to arrive before the check.
    QTest::qWait(100);
    EXPECT_FALSE(listener.hasPendingConnections());
}

TEST_F(ApiTest, TheTimeLimitCoversSilenceNotTheWholeAnswer) {
    // A server that takes the connection and never says a word.
    QTcpServer silent;
    // The system accepts the connection for the listening socket, but nothing answers the TLS
    // handshake. The limit must therefore cover the time before any HTTP is exchanged.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    auto api = clientFor(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(silent.serverPort()), 300ms);
    EXPECT_EQ(outcomeOf(api->request("/vault/keys")).kind, "TimeoutFailure");

    const QByteArray body = R"({"ok":"a body long enough to come in several pieces"})";
    // A body that keeps coming, each piece within the limit, is an answer however long it takes.
    ScriptedServer trickling(
        *server, [&](const ScriptedServer::Request&) { return ScriptedServer::slowBody(200, body, 120ms, 6); });
    // The pauses of 120 ms stay under the 300 ms limit, while the whole body takes longer than
    // that. A limit on the total time would fail here.
    api = clientFor(trickling.baseUrl(), 300ms);
    EXPECT_EQ(outcomeOf(api->request("/vault/keys")), (Outcome{"answer", QString::fromUtf8(body)}));

    // A head in time and then a body that stalls past the limit is given up.
    ScriptedServer stalling(
        *server, [&](const ScriptedServer::Request&) { return ScriptedServer::slowBody(200, body, 900ms); });
    // The pause of 900 ms is three times the limit, and the head that came in time does not excuse
    // it.
    api = clientFor(stalling.baseUrl(), 300ms);
    EXPECT_EQ(outcomeOf(api->request("/vault/keys")), (Outcome{"TimeoutFailure", "O servidor não respondeu a tempo."}));
}

TEST_F(ApiTest, AnAnswerOverTheBodyLimitIsANetworkFailure) {
    // The body is 4106 bytes: 8 before the padding, 4096 of padding and 2 after it, about four
    // times the limit of 1024 set below.
    const QByteArray body = "{\"pad\":\"" + QByteArray(4096, 'x') + "\"}";
    struct Case {
        const char* name;
        ScriptedServer::Answer answer;
    };
    // The first answer can be refused from its announced length. The second checks that bytes are
    // also counted as they arrive.
    const Case cases[] = {
        {"declared in the head", ScriptedServer::reply(200, body)},
        {"arriving in pieces", ScriptedServer::slowBody(200, body, 20ms, 4)},
    };
    for (const Case& c : cases) {
        ScriptedServer big(*server, [&](const ScriptedServer::Request&) { return c.answer; });
        auto api = clientFor(big.baseUrl(), 5s, 1024);
        EXPECT_EQ(outcomeOf(api->request("/sync/changes")),
                  (Outcome{"NetworkFailure", "A resposta do servidor é grande demais."}))
            << c.name;
    }
    // Pins the default at 64 MiB, which the small limit above leaves untested.
    EXPECT_EQ(ApiLimits{}.bodyBytes, 64 * 1024 * 1024);
}

TEST_F(ApiTest, RefusedConnectionsAndUntrustedCertificatesAreNetworkFailuresInThePersonsWords) {
    // Listening and closing again yields a port number where nothing listens any more, so the
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Read before closing, because a closed QTcpServer reports port 0.
    const quint16 port = closed.serverPort();
    closed.close();
    auto api = clientFor(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(port));
    EXPECT_EQ(outcomeOf(api->request("/vault/keys")), (Outcome{"NetworkFailure", "Sem conexão com o servidor."}));

    // Without the test CA the reference server's certificate is not trusted.
    ApiClient untrusting(server->baseUrl(), QString(), [] { return std::optional<QString>(); });
    EXPECT_EQ(outcomeOf(untrusting.request("/vault/keys")),
              (Outcome{"NetworkFailure", "Não foi possível confirmar a identidade do servidor."}));
}

} // namespace
