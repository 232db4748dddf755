#pragma once
// A plain HTTPS client for the server tests: one JSON request per call, verifying the server
// against the test server's CA. Requests carry the headers the app sends.

#include "fixtures/test_server.h"
#include "core/json.h"

#include <httplib.h>
#include <map>
#include <memory>
#include <string>

struct Reply {
    int status = 0;
    Json body;
    std::string text;
    std::string message() const;
};

class ServerClient {
public:
    explicit ServerClient(const TestServer& server);

    // The bearer token sent from now on (empty: none).
    void setToken(std::string token) { m_token = std::move(token); }

    Reply get(const std::string& path);
    Reply post(const std::string& path, const Json& body = Json::object(),
               const std::map<std::string, std::string>& extra = {});
    Reply put(const std::string& path, const Json& body, const std::map<std::string, std::string>& extra = {});
    Reply del(const std::string& path);
    // Sends raw body text, for malformed requests.
    Reply postText(const std::string& path, const std::string& body);

private:
    Reply send(const std::string& method, const std::string& path, const std::string& body,
               const std::map<std::string, std::string>& extra);

    std::unique_ptr<httplib::SSLClient> m_client;
    std::string m_token;
};
