// The page a recovery link opens: served by the server itself, closed to anything from elsewhere.

#include "server_fixture.h"

#include "crypto/base64.h"

#include <QUrl>
#include <sodium.h>

namespace {

// Fetches the recovery page over TLS and inspects its headers and HTML as plain text. The
// fixture's fetch fills a Page, whose helpers pick out a header or the content of an inline
// element. One test follows the link the server issued to the form behind it. The other recomputes
// the hashes of the inline script and style and looks for them in the Content-Security-Policy, so
// page and policy must change together.
struct Page {
    int status = 0;
    httplib::Headers headers;
    std::string html;

    // An absent header gives an empty string, so a comparison with the expected value fails
    // plainly.
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
    // The text between the first opening tag and its closing tag ("script", "style").
    std::string element(const std::string& tag) const {
        // Matches a bare opening tag only: one with attributes, such as a script with a src, is
        // not found and gives an empty result.
        const auto open = html.find("<" + tag + ">");
        const auto close = html.find("</" + tag + ">");
        if (open == std::string::npos || close == std::string::npos) return {};
        // The 2 counts the angle brackets: for "script" the content starts 6 + 2 = 8 characters
        // after the tag opens.
        const auto start = open + tag.size() + 2;
        return html.substr(start, close - start);
    }
};

// Builds a hash source as a policy writes it: the raw SHA-256 digest in Base64, prefixed and in
// single quotes. Browsers hash the exact bytes between the tags, so even a changed space gives
// another value.
std::string sha256Source(const std::string& source) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(source.data()), source.size());
    return "'sha256-" + toBase64(std::span<const unsigned char>(digest)).toStdString() + "'";
}

class RecoveryPageTest : public ServerTest {
protected:
    Page fetch(const std::string& path) {
        httplib::SSLClient client("127.0.0.1", server.port());
        client.set_ca_cert_path(server.caFile().toStdString());
        // The certificate must verify against the test server's own CA, or the request fails.
        client.enable_server_certificate_verification(true);
        const auto result = client.Get(path);
        if (!result) {
            ADD_FAILURE() << "GET " << path << ": " << httplib::to_string(result.error());
            // The empty Page has status 0, so the caller's status assertion stops the test there.
            return {};
        }
        return {result->status, result->headers, result->body};
    }
};

TEST_F(RecoveryPageTest, TheMailedLinkOpensThePageWithTheFormThatCompletesRecovery) {
    server.addAccount("ana@example.com", kPassword, TestServer::kAuthenticatorSecret);
    ASSERT_EQ(api.post("/auth/recovery/start", {{"email", "ana@example.com"}}).status, 200);
    const QUrl link(server.latestRecoveryLink("ana@example.com"));
    ASSERT_TRUE(link.isValid());
    EXPECT_EQ(link.scheme(), "https");
    EXPECT_EQ(link.port(), server.port());
    EXPECT_FALSE(link.fragment().isEmpty()) << "the token rides in the fragment, which browsers never send";
    EXPECT_TRUE(link.query().isEmpty());

    // Only the path is requested; the token in the fragment stays on the client's side, as it
    // would in a browser.
    const Page page = fetch(link.path().toStdString());
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page.html.find("<form"), std::string::npos);
    EXPECT_NE(page.html.find("name=\"password\" type=\"password\""), std::string::npos);
    EXPECT_NE(page.html.find("name=\"confirmation\" type=\"password\""), std::string::npos);
    // The script has to send the form, since the policy's form-action 'none' blocks an ordinary
    // submission.
    EXPECT_NE(page.element("script").find("'/api/v1/auth/recovery/complete'"), std::string::npos);
}

TEST_F(RecoveryPageTest, SendsTheSecurityHeadersAndAllowsOnlyItsOwnScriptAndStyle) {
    const Page page = fetch("/recuperar-acesso");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("X-Frame-Options"), "DENY");
    EXPECT_EQ(page.header("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(page.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(page.header("Cache-Control"), "no-store");

    const std::string policy = page.header("Content-Security-Policy");
    for (const char* directive : {"default-src 'none'", "connect-src 'self'", "form-action 'none'",
                                  "frame-ancestors 'none'", "base-uri 'none'"})
        EXPECT_NE(policy.find(directive), std::string::npos) << directive << " missing from " << policy;
    // The inline script and style run only because the policy names their exact hashes.
    EXPECT_NE(policy.find("script-src " + sha256Source(page.element("script")) + ";"), std::string::npos) << policy;
    // The match runs from the directive's name to its semicolon, so the hash must be the only
    // source; an added 'unsafe-inline' would fail.
    EXPECT_NE(policy.find("style-src " + sha256Source(page.element("style")) + ";"), std::string::npos) << policy;
    // The whole HTML is searched, inline script and style included, so even a "//" comment in the
    // script fails this check.
    for (const char* elsewhere : {"src=", "href=", "http:", "https:", "//"})
        EXPECT_EQ(page.html.find(elsewhere), std::string::npos) << "the page refers to " << elsewhere;
}

} // namespace
