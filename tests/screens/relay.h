#pragma once
// A relay in front of the reference server: every request goes on to it and its answer comes
// back, except that a test may change a JSON answer on the way. It stands for a server whose state
// moves between two requests of one operation, which the reference server never does on its own.

#include "core/json.h"
#include "fixtures/scripted_server.h"
#include "fixtures/test_server.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <functional>

class Relay {
public:
    using Change = std::function<void(const ScriptedServer::Request& request, Json& answer)>;

    explicit Relay(const TestServer& server)
        : m_origin(QUrl(server.baseUrl()).adjusted(QUrl::RemovePath))
        , m_front(server, [this](const ScriptedServer::Request& request) { return pass(request); }) {
        m_tls.addCaCertificates(server.caFile());
    }

    QString baseUrl() const { return m_front.baseUrl(); }
    // Applied to each JSON answer from now on; empty: answers pass unchanged.
    Change change;

private:
    ScriptedServer::Answer pass(const ScriptedServer::Request& request) {
        QNetworkRequest onward(m_origin.resolved(QUrl(QString::fromUtf8(request.target))));
        onward.setSslConfiguration(m_tls);
        for (const auto& [name, value] : request.headers)
            if (name.compare("Host", Qt::CaseInsensitive) != 0 && name.compare("Connection", Qt::CaseInsensitive) != 0)
                onward.setRawHeader(name, value);
        QNetworkReply* reply = m_network.sendCustomRequest(onward, request.method, request.body);
        // The test's own thread waits here; the reference server is another process.
        QEventLoop wait;
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        wait.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QByteArray body = reply->readAll();
        reply->deleteLater();
        if (change && !body.isEmpty()) {
            Json answer = Json::parse(body.toStdString());
            change(request, answer);
            body = QByteArray::fromStdString(dumpJson(answer));
        }
        return ScriptedServer::reply(status, body);
    }

    QUrl m_origin;
    QSslConfiguration m_tls = QSslConfiguration::defaultConfiguration();
    QNetworkAccessManager m_network;
    ScriptedServer m_front;
};
