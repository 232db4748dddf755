#pragma once
// A misbehaving HTTPS server for tests: it answers each request with whatever bytes the test
// scripts (or never answers), and records every request with its headers in the order they came.
// It presents the reference test server's own certificate, so clients trust it through the same
// test CA and verification stays on.

#include "fixtures/test_server.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslServer>
#include <chrono>
#include <functional>
#include <optional>

class QSslSocket;

class ScriptedServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query, as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        std::optional<QByteArray> header(const QByteArray& name) const;
        QList<QByteArray> headerNames() const;
    };

    struct Answer {
        QList<QByteArray> parts; // written one after another; none: the request is never answered
        std::chrono::milliseconds gap{0};
    };

    using Script = std::function<Answer(const Request&)>;

    // tlsOf: the running reference server whose certificate for 127.0.0.1 is presented.
    ScriptedServer(const TestServer& tlsOf, Script script);
    ~ScriptedServer() override;

    QString baseUrl() const;
    const QList<Request>& requests() const { return m_requests; }

    // A complete answer with a status, a body and, unless empty, a "Content-Type".
    static Answer reply(int status, const QByteArray& body, const QByteArray& contentType = "application/json");
    // Only the head of reply(); its body follows separately after gap.
    static Answer slowBody(int status, const QByteArray& body, std::chrono::milliseconds gap);

private:
    void serve(QSslSocket* socket);
    void answer(QSslSocket* socket, const Request& request);

    QSslServer m_server;
    Script m_script;
    QList<Request> m_requests;
};
