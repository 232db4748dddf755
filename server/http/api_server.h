#pragma once
// The HTTPS front: cpp-httplib over OpenSSL with the routes of every area, size and time
// limits, and one place where refusals and failures become {"error": {"message": …}}.

#include "http/connection_limits.h"
#include "http/server_context.h"
#include "security/tls_certificates.h"

#include <httplib.h>
#include <string>

class ApiServer {
public:
    ApiServer(const TlsFiles& tls, ServerContext& context);

    // Binds the address; port 0 picks a free port. Returns the bound port.
    int bind(const std::string& host, int port);
    // Serves until stop() is called from another thread.
    void run();
    void stop();

private:
    // Declared first: it outlives every connection of the server.
    ConnectionLimits m_connectionLimits;
    httplib::SSLServer m_server;
};
