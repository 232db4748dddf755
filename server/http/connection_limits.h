#pragma once
// What one connection may hold of the server. Every connection holds a worker from the moment its
// TLS handshake begins until it ends, so:
//  - one peer address holds at most its share of connections at once; past the cap, a new
//    connection is cut before its handshake reads anything;
//  - a connection must deliver each request in full within a fixed time of its start or of the
//    previous answer. Silence is already cut off by the socket time-outs; this catches a peer that
//    keeps trickling a few bytes at a time, which no per-read time-out ever ends.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <openssl/ssl.h>
#include <string>
#include <thread>

class ConnectionLimits {
public:
    ConnectionLimits(int perAddress, std::chrono::seconds perRequest);
    ~ConnectionLimits();
    ConnectionLimits(const ConnectionLimits&) = delete;
    ConnectionLimits& operator=(const ConnectionLimits&) = delete;

    // Applies the limits to every connection of the context; this object must outlive them all.
    void attach(SSL_CTX* context);
    // The connection from this peer address and port was answered: its next request gets a fresh
    // allowance.
    void answered(const std::string& address, int port);

private:
    struct Connection {
        int socket;
        std::string address;
        std::chrono::steady_clock::time_point deadline;
        bool cut = false;
    };
    using Clock = std::chrono::steady_clock;

    static void onInfo(const SSL* connection, int where, int value);
    static void onConnectionFreed(void* connection, void* peer, CRYPTO_EX_DATA* data, int index, long argument,
                                  void* self);

    void begin(SSL* connection);
    void end(const std::string& peer);
    void cutLateConnections();

    const int m_perAddress;
    const std::chrono::seconds m_perRequest;
    int m_peerIndex = -1;
    std::mutex m_mutex;
    std::map<std::string, int> m_openByAddress;
    std::map<std::string, Connection> m_connections; // by "address port"
    std::condition_variable m_stopping;
    bool m_stopped = false;
    std::thread m_watch;
};
