/*
 * Sends one HTTPS request to the test server and hands back its status, raw text and parsed JSON.
 * The public calls differ in method and body and go through send(), which adds the path prefix,
 * the headers and the current token. A broken connection, or an answer that is not a JSON object,
 * fails the running test there, so callers check just the status and content.
 */
#include "server_client.h"

#include <gtest/gtest.h>

std::string Reply::message() const {
    // An error that is not an object, or has no message, gives an empty string rather than an
    // exception.
    if (body.is_object() && body.contains("error") && body["error"].contains("message"))
        return body["error"]["message"].get<std::string>();
    return {};
}

ServerClient::ServerClient(const TestServer& server)
    : m_client(std::make_unique<httplib::SSLClient>("127.0.0.1", server.port())) {
    m_client->set_ca_cert_path(server.caFile().toStdString());
    m_client->enable_server_certificate_verification(true);
    m_client->set_read_timeout(25);
}

Reply ServerClient::get(const std::string& path) {
    return send("GET", path, {}, {});
}

Reply ServerClient::post(const std::string& path, const Json& body, const std::map<std::string, std::string>& extra) {
    return send("POST", path, body.dump(), extra);
}

Reply ServerClient::put(const std::string& path, const Json& body, const std::map<std::string, std::string>& extra) {
    return send("PUT", path, body.dump(), extra);
}

Reply ServerClient::del(const std::string& path) {
    return send("DELETE", path, {}, {});
}

Reply ServerClient::postText(const std::string& path, const std::string& body) {
    return send("POST", path, body, {});
}

Reply ServerClient::send(const std::string& method, const std::string& path, const std::string& body,
                         const std::map<std::string, std::string>& extra) {
    httplib::Request request;
    request.method = method;
    request.path = "/api/v1" + path;
    request.body = body;
    request.set_header("Content-Type", "application/json");
    request.set_header("X-Client-Type", "native");
    if (!m_token.empty()) request.set_header("Authorization", "Bearer " + m_token);
    for (const auto& [name, value] : extra)
        request.set_header(name, value);
    const auto result = m_client->send(request);
    // No answer came back, so the Reply keeps status 0, which matches no expected HTTP status.
    if (!result) {
        ADD_FAILURE() << method << " " << path << ": " << httplib::to_string(result.error());
        return {};
    }
    Reply reply{result->status, Json(), result->body};
    // With exceptions off, bad JSON gives a discarded value, which the object check below then
    // reports.
    reply.body = Json::parse(result->body, nullptr, false);
    EXPECT_TRUE(reply.body.is_object()) << method << " " << path << " answered " << result->body;
    return reply;
}
