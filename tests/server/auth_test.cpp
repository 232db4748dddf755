// Sign-in with password and authenticator or e-mailed code, and the session's life after it.

#include "server_fixture.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace {

// Checks signing in with a password plus an authenticator or mailed code, and then what the
// resulting token may do and for how long. Requests go to the test server's paths and are judged
// by status and, where it matters, by the exact message. Time is moved with shiftClock, so expiry
// and lockout are tested without waiting. Several tests depend on the order of their requests,
// because a used code, a failed attempt or a spent nonce changes the answer to the next one.
const std::string kWrongCredentials = "E-mail, senha ou código incorretos.";

class AuthTest : public ServerTest {};

TEST_F(AuthTest, PasswordAndAuthenticatorCodeSignIn) {
    const auto uid = server.addAccount("ana@example.com", kPassword, TestServer::kAuthenticatorSecret).toStdString();
    freshAuthenticatorCode();
    // Gives the code for a moment the offset in seconds away from the server's time. A step lasts
    // 30 seconds, so -30 is the previous step and 90 is three steps ahead.
    const auto codeAt = [this](qint64 offset) {
        return TestServer::authenticatorCode(TestServer::kAuthenticatorSecret, server.now() + offset).toStdString();
    };
    // The codes are worked out while the table is built, so they belong to the moment before the
    // first request. Steps from -1 to +1 are accepted; -3 and +3 are refused.
    struct Case {
        const char* name;
        std::string email;
        std::string password;
        std::string otp;
        int status;
    };
    // In order: a refused sign-in uses up nothing, an accepted one uses up its step and every step before it.
    const Case cases[] = {
        {"wrong password", "ana@example.com", "senha errada", codeAt(-30), 401},
        {"unknown e-mail", "bia@example.com", kPassword, codeAt(-30), 401},
        {"empty code", "ana@example.com", kPassword, "", 401},
        {"three steps late", "ana@example.com", kPassword, codeAt(-90), 401},
        {"three steps early", "ana@example.com", kPassword, codeAt(90), 401},
        {"previous step", "ana@example.com", kPassword, codeAt(-30), 200},
        {"the same code again", "ana@example.com", kPassword, codeAt(-30), 401},
        {"current step", "ana@example.com", kPassword, codeAt(0), 200},
        {"next step, e-mail in other case", "ANA@Example.com", kPassword, codeAt(30), 200},
        {"current step after the next one", "ana@example.com", kPassword, codeAt(0), 401},
    };
    // The rows share one account and must run in order. The code of the previous step is first
    // sent with a wrong password, then accepted, then refused when repeated.
    for (const auto& c : cases) {
        const auto reply = api.post("/auth/login", loginBody(c.email, c.password, c.otp));
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.text;
        if (c.status == 200) {
            EXPECT_FALSE(reply.body["token"].get<std::string>().empty()) << c.name;
            EXPECT_EQ(reply.body["user"]["id"], uid) << c.name;
        } else {
            // A wrong password, an unknown e-mail and a bad code get the same text, so the answer
            // does not tell which of them was wrong.
            EXPECT_EQ(reply.message(), kWrongCredentials) << c.name;
        }
    }
}

TEST_F(AuthTest, OneCodeSignsInOnceEvenFromParallelRequests) {
    server.addAccount("ana@example.com", kPassword, TestServer::kAuthenticatorSecret);
    // Four identical requests race for one code. Checking the code and marking it used must be one
    // step on the server, or two of them could both get 200.
    const auto statuses =
        postInParallel("/auth/login", loginBody("ana@example.com", kPassword, freshAuthenticatorCode()), 4);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 3);
}

// Attempts have to be counted before or together with the password check. If they were counted
// afterwards, all 14 could pass the limit while the first were still being checked.
TEST_F(AuthTest, ParallelPasswordGuessesGetNoMoreThanTheAllowedTen) {
    server.addAccount("ana@example.com", kPassword, TestServer::kAuthenticatorSecret);
    server.addAccount("bia@example.com", kPassword);
    // The cases use different accounts, so the failures of the first are not charged to the
    // second. Of 14 wrong guesses, 10 are judged and answered 401, and 4 are turned away with 429.
    const std::tuple<const char*, std::string, Json> cases[] = {
        {"password and code", "/auth/login", loginBody("ana@example.com", "senha errada", "000000")},
        {"e-mailed code", "/auth/email/start", {{"email", "bia@example.com"}, {"password", "senha errada"}}},
    };
    for (const auto& [name, path, body] : cases) {
        const auto statuses = postInParallel(path, body, 14);
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 10) << name;
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 4) << name;
    }
}

TEST_F(AuthTest, AccountWithoutAuthenticatorIsSentToTheEmailCode) {
    server.addAccount("ana@example.com", kPassword);
    // The password is right, so the message can point to the other way of signing in; no code
    // would be accepted here.
    const auto reply = api.post("/auth/login", loginBody("ana@example.com", kPassword, "123456"));
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.message(), "Esta conta não usa autenticador. Entre com o código enviado por e-mail.");
}

TEST_F(AuthTest, MalformedSignInRequestsAreRefused) {
    EXPECT_EQ(api.postText("/auth/login", "not json").status, 400);
    // Valid JSON, but an array where an object is expected.
    EXPECT_EQ(api.postText("/auth/login", "[1, 2]").status, 400);
    // Forty arrays inside one another: well-formed, and still answered as a bad request.
    EXPECT_EQ(api.postText("/auth/login", std::string(40, '[') + std::string(40, ']')).status, 400);
    Json missingDevice = loginBody("ana@example.com", kPassword, "000000");
    missingDevice.erase("device_name");
    const auto reply = api.post("/auth/login", missingDevice);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.message(), "Campo \"device_name\" inválido.");
    Json numberPassword = loginBody("ana@example.com", kPassword, "000000");
    // A number in place of a string must end in a 400 like a missing field does.
    numberPassword["password"] = 12345678;
    EXPECT_EQ(api.post("/auth/login", numberPassword).status, 400);
}

TEST_F(AuthTest, RepeatedFailuresAreHeldOffUntilTheWindowPasses) {
    server.addAccount("ana@example.com", kPassword, TestServer::kAuthenticatorSecret);
    // Uses up exactly the ten failures allowed, each still answered as a wrong sign-in.
    for (int attempt = 0; attempt < 10; ++attempt)
        ASSERT_EQ(api.post("/auth/login", loginBody("ana@example.com", "senha errada", "000000")).status, 401);
    // A lambda, because the code has to be worked out again after the clock moves: the one from
    // before would be 16 minutes old.
    const auto right = [this] {
        return loginBody("ana@example.com", kPassword,
                         server.authenticatorCode(TestServer::kAuthenticatorSecret).toStdString());
    };
    // Even correct credentials are refused while the account is held off.
    const auto held = api.post("/auth/login", right());
    EXPECT_EQ(held.status, 429);
    EXPECT_EQ(held.message(), "Muitas tentativas. Aguarde alguns minutos e tente novamente.");
    server.shiftClock(16 * 60);
    EXPECT_EQ(api.post("/auth/login", right()).status, 200);
}

class EmailCodeTest : public ServerTest {
protected:
    // The empty secret leaves the account without an authenticator, which sends it to the mailed
    // code. Two destinations make the choice between them matter.
    void SetUp() override {
        server.addAccount("ana@example.com", kPassword, {},
                          {{"Pessoal", "ana@pessoal.example"}, {"Trabalho", "ana@trabalho.example"}});
    }

    // Asks for a code at the "Trabalho" destination; returns the challenge answer.
    Json sendCode() {
        // The same path is used twice: without "destination_id" it lists the destinations and
        // mails nothing, with one it sends the code there. The checks are EXPECTs because gtest's
        // ASSERT macros cannot be used in a function that returns a value.
        const auto list = api.post("/auth/email/start", {{"email", "ana@example.com"}, {"password", kPassword}});
        EXPECT_EQ(list.status, 200) << list.text;
        const auto& destinations = list.body["destinations"];
        EXPECT_EQ(destinations.size(), 2u);
        EXPECT_EQ(destinations[1]["label"], "Trabalho");
        EXPECT_FALSE(destinations[1].contains("address"));
        const auto sent = api.post(
            "/auth/email/start",
            {{"email", "ana@example.com"}, {"password", kPassword}, {"destination_id", destinations[1]["id"]}});
        EXPECT_EQ(sent.status, 200) << sent.text;
        EXPECT_EQ(sent.body["destination"], "a***@trabalho.example");
        return sent.body;
    }

    // Takes the challenge by value, so filling in the code and device leaves the caller's copy
    // ready for another attempt.
    Reply verify(Json challenge, const std::string& code) {
        challenge["code"] = code;
        challenge["device_name"] = kDevice;
        return api.post("/auth/email/verify", challenge);
    }

    std::string mailedCode() { return server.latestCode("ana@trabalho.example").toStdString(); }
};

TEST_F(EmailCodeTest, CodeSignsInOnceAndOnlyAtTheChosenAddress) {
    const auto challenge = sendCode();
    const auto code = mailedCode();
    ASSERT_EQ(code.size(), 6u);
    EXPECT_TRUE(server.latestCode("ana@pessoal.example").isEmpty());

    // Picks the other constant in case the mailed code happens to be "000000", so the guess is
    // certain to be wrong.
    const auto wrong = verify(challenge, code == "000000" ? "111111" : "000000");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.message(), "Código inválido ou expirado. Peça um novo código.");
    // One wrong guess does not spend the challenge: the right code still works afterwards.
    const auto accepted = verify(challenge, code);
    ASSERT_EQ(accepted.status, 200) << accepted.text;
    EXPECT_FALSE(accepted.body["token"].get<std::string>().empty());
    EXPECT_EQ(verify(challenge, code).status, 401) << "a code is single use";
}

TEST_F(EmailCodeTest, ExpiredCodeIsRefused) {
    const auto challenge = sendCode();
    server.shiftClock(11 * 60);
    EXPECT_EQ(verify(challenge, mailedCode()).status, 401);
}

TEST_F(EmailCodeTest, FifthWrongCodeBurnsTheChallenge) {
    const auto challenge = sendCode();
    const auto code = mailedCode();
    const auto wrongCode = code == "000000" ? "111111" : "000000";
    // Attempts 1 to 4 get 401. The fifth gets 429 and ends the challenge, so even the right code
    // fails after it.
    for (int attempt = 1; attempt < 5; ++attempt)
        ASSERT_EQ(verify(challenge, wrongCode).status, 401);
    EXPECT_EQ(verify(challenge, wrongCode).status, 429);
    EXPECT_EQ(verify(challenge, code).status, 401);
}

TEST_F(EmailCodeTest, WrongPasswordSendsNothing) {
    const auto list = api.post("/auth/email/start", {{"email", "ana@example.com"}, {"password", "senha errada"}});
    EXPECT_EQ(list.status, 401);
    EXPECT_EQ(list.message(), "E-mail ou senha incorretos.");
    // The password is right this time, but the destination id is a new one that belongs to no
    // address of the account.
    const auto foreign = api.post(
        "/auth/email/start", {{"email", "ana@example.com"}, {"password", kPassword}, {"destination_id", newUuid()}});
    EXPECT_EQ(foreign.status, 400);
    // Covers both requests above, as neither may have mailed anything.
    EXPECT_TRUE(server.latestCode("ana@trabalho.example").isEmpty());
}

class SessionTest : public ServerTest {};

TEST_F(SessionTest, TrustExchangesTheSignInTokenForALongOne) {
    auto account = signIn("ana@example.com");
    // Opening the vault comes before the proof, since the proof is made with the vault's trust
    // key.
    openVault(api, account);
    const auto trusted = proveTrust(api, account.userId);
    ASSERT_EQ(trusted.status, 200) << trusted.text;
    const auto deviceToken = trusted.body["token"].get<std::string>();
    EXPECT_NE(deviceToken, account.token);
    // The client still carries the sign-in token, which stopped working when it was exchanged.
    const auto old = api.get("/vault/keys");
    EXPECT_EQ(old.status, 401);
    EXPECT_EQ(old.message(), "Sua sessão expirou. Entre novamente.");

    api.setToken(deviceToken);
    // Renewing on day 29 lets the session live on to day 58, well past a month from its start.
    // Another 31 days without renewal end it.
    server.shiftClock(29 * 24 * 3600);
    EXPECT_EQ(api.post("/auth/renew").status, 200);
    server.shiftClock(29 * 24 * 3600);
    EXPECT_EQ(api.get("/vault/keys").status, 200) << "renewing kept the device session alive";
    server.shiftClock(31 * 24 * 3600);
    EXPECT_EQ(api.get("/vault/keys").status, 401);
}

// Trust needs a signature of the session's own fresh nonce by the vault's trust key; anything else
// is refused and leaves the session as it was: signed in, but not a trusted device.
TEST_F(SessionTest, TrustNeedsProofOfTheVaultKey) {
    const auto ana = signIn("ana@example.com");
    openVault(api, ana);
    // Bia signs in but opens no vault, so the server knows no trust key for her account. She
    // serves as the stranger's key and as the account without one.
    const auto noVault = signIn("bia@example.com");
    const auto nonceFor = [](ServerClient& client) {
        return QString::fromStdString(client.post("/auth/trust/challenge").body["nonce"].get<std::string>());
    };
    // The proof is a function because it has to run after the case's session exists: the nonce is
    // asked for, or deliberately not, through that session.
    struct Case {
        const char* what;
        std::function<Json(ServerClient& session)> proof;
        std::string email = {}; // whose session asks; ana's unless given
    };
    const Case cases[] = {
        {"another account's trust key",
         [&](ServerClient& session) { return proofOf(noVault.userId, nonceFor(session)); }},
        {"a nonce never handed out",
         [&](ServerClient&) { return proofOf(ana.userId, QString::fromStdString(randomBase64(32))); }},
        {"a nonce of another session",
         [&](ServerClient&) {
             // A second sign-in of the same account: the key is right, but the nonce was handed to
             // another session.
             ServerClient other(server);
             other.setToken(signInAgain(ana.email));
             return proofOf(ana.userId, nonceFor(other));
         }},
        {"an expired nonce",
         [&](ServerClient& session) {
             // The nonce is fetched before the clock moves. Five minutes outlast it but not the
             // sign-in session, which the check further down still finds alive.
             const auto nonce = nonceFor(session);
             server.shiftClock(5 * 60);
             return proofOf(ana.userId, nonce);
         }},
        {"a nonce spent by a wrong signature",
         [&](ServerClient& session) {
             // The wrong signature uses up the nonce, so the correct signature of the same nonce,
             // returned here, comes too late.
             const auto nonce = nonceFor(session);
             EXPECT_EQ(session.post("/auth/trust", proofOf(noVault.userId, nonce)).status, 403);
             return proofOf(ana.userId, nonce);
         }},
        {"an account without a trust key",
         [&](ServerClient& session) { return proofOf(noVault.userId, nonceFor(session)); }, noVault.email},
    };
    for (const Case& c : cases) {
        ServerClient session(server);
        // Signs in anew for each case, so a nonce or session spent in one does not decide the
        // next.
        session.setToken(signInAgain(c.email.empty() ? ana.email : c.email));
        const auto refused = session.post("/auth/trust", c.proof(session));
        EXPECT_EQ(refused.status, 403) << c.what;
        EXPECT_EQ(refused.message(), "Este aparelho não comprovou a chave do cofre. Abra o cofre novamente.") << c.what;
        EXPECT_EQ(session.get("/vault/keys").status, 200) << c.what << ": the sign-in session stays";
        // The approval id is made up, so 403 shows that the session is turned away for not being
        // trusted before the id counts.
        EXPECT_EQ(session.post("/auth/approvals/" + newUuid() + "/approve", Json::object()).status, 403)
            << c.what << ": and is not trusted";
    }
}

TEST_F(SessionTest, SignInSessionEndsAfterAnHourAndLogoutEndsAtOnce) {
    auto first = signIn("ana@example.com");
    api.setToken(first.token);
    // One minute past the hour that a sign-in session lasts without being exchanged for a device
    // token.
    server.shiftClock(61 * 60);
    EXPECT_EQ(api.get("/vault/keys").status, 401);

    auto second = signIn("bia@example.com");
    api.setToken(second.token);
    EXPECT_EQ(api.post("/auth/logout").status, 200);
    EXPECT_EQ(api.get("/vault/keys").status, 401);
    // A logged-out token cannot be brought back by renewing it.
    EXPECT_EQ(api.post("/auth/renew").status, 401);
}

TEST_F(SessionTest, RequestsWithoutAValidTokenAreRefused) {
    // An empty token, a short one and one of 300 characters all end in the same 401, on reading
    // and on posting.
    for (const std::string& token : std::vector<std::string>{"", "abc", std::string(300, 'x')}) {
        api.setToken(token);
        EXPECT_EQ(api.get("/vault/keys").status, 401) << token;
        EXPECT_EQ(api.post("/auth/trust").status, 401) << token;
    }
}

} // namespace
