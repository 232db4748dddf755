#pragma once
// Caps the connections one peer address holds open at once. A connection counts from the first
// message of its TLS handshake until it ends, so a client that opens connections and stalls in
// them gets at most its share of the server's workers; past the cap, the handshake is refused.

#include <map>
#include <mutex>
#include <openssl/ssl.h>
#include <string>

class ConnectionLimits {
public:
    explicit ConnectionLimits(int perAddress);
    ConnectionLimits(const ConnectionLimits&) = delete;
    ConnectionLimits& operator=(const ConnectionLimits&) = delete;

    // Applies the cap to every connection of the context; this object must outlive them all.
    void attach(SSL_CTX* context);

private:
    static int onClientHello(SSL* connection, int* alert, void* self);
    static void onConnectionFreed(void* connection, void* address, CRYPTO_EX_DATA* data, int index, long argument,
                                  void* self);

    bool admit(const std::string& address);
    void release(const std::string& address);

    const int m_perAddress;
    int m_addressIndex = -1;
    std::mutex m_mutex;
    std::map<std::string, int> m_open;
};
