/*
 * Answers HTTPS requests from a script and keeps a record of them. A finished TLS connection goes
 * to serve, which gathers its bytes in a buffer, lets takeRequest cut complete requests from the
 * front, records each one and passes it to answer. That runs the script at once but writes the
 * parts from timers, so the event loop must be running. The static helpers build ordinary answers
 * whose head matches their body.
 */
#include "scripted_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace {

// The length is passed apart from the body, so slowBody can announce bytes that arrive later and
// the client knows to wait for them.
QByteArray head(int status, qsizetype length, const QByteArray& contentType) {
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n";
    if (!contentType.isEmpty()) text += "Content-Type: " + contentType + "\r\n";
    text += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    return text;
}

QByteArray readPem(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("ScriptedServer: cannot read " + path.toStdString());
    return file.readAll();
}

// Parses one complete request from the front of buffer, or returns none while more is needed.
std::optional<ScriptedServer::Request> takeRequest(QByteArray& buffer) {
    // The buffer is changed only once a whole request is there, so a partial one is parsed afresh
    // when more bytes come. For "GET / HTTP/1.1" and no headers, end is 14 and 18 bytes are
    // removed.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // takes off.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    ScriptedServer::Request request;
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    request.method = start.value(0);
    request.target = start.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({name, value});
        // Without this header, or with a value that is no number, the length stays 0 and the
        // request ends at the blank line.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
    }
    if (buffer.size() < end + 4 + length) return std::nullopt;
    request.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    return request;
}

} // namespace

// The first of several equal names wins, and a header sent with an empty value still differs from
// an absent one.
std::optional<QByteArray> ScriptedServer::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

QList<QByteArray> ScriptedServer::Request::headerNames() const {
    QList<QByteArray> names;
    for (const auto& header : headers)
        names.append(header.first);
    return names;
}

ScriptedServer::ScriptedServer(const TestServer& tlsOf, Script script)
    : m_script(std::move(script)) {
    // The reference server keeps its certificate and key beside the CA it hands to clients.
    const QDir data = QFileInfo(tlsOf.caFile()).dir();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(readPem(data.filePath("server-cert.pem"))));
    tls.setPrivateKey(QSslKey(readPem(data.filePath("server-key.pem")), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates
    m_server.setSslConfiguration(tls);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection()))
            serve(socket);
    });
    // Port 0 lets the system choose a free port, which baseUrl then reads back.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("ScriptedServer: cannot listen");
}

ScriptedServer::~ScriptedServer() = default;

QString ScriptedServer::baseUrl() const {
    return QStringLiteral("https://127.0.0.1:%1/api/v1").arg(m_server.serverPort());
}

ScriptedServer::Answer ScriptedServer::reply(int status, const QByteArray& body, const QByteArray& contentType) {
    return {{head(status, body.size(), contentType) + body}};
}

ScriptedServer::Answer ScriptedServer::slowBody(int status, const QByteArray& body, std::chrono::milliseconds gap) {
    return {{head(status, body.size(), "application/json"), body}, gap};
}

void ScriptedServer::serve(QSslSocket* socket) {
    socket->setParent(this);
    // One buffer for each connection, kept alive by the handler, since a request may be spread
    // over several reads.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        while (auto request = takeRequest(*buffer)) {
            m_requests.append(*request);
            answer(socket, *request);
        }
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
}

void ScriptedServer::answer(QSslSocket* socket, const Request& request) {
    const Answer scripted = m_script(request);
    // The client may hang up while a timer is pending, and the socket then deletes itself; the
    // guarded pointer turns null and the part is dropped.
    QPointer<QSslSocket> target(socket);
    for (qsizetype i = 0; i < scripted.parts.size(); ++i) {
        const bool last = i + 1 == scripted.parts.size();
        // Part i is written after i gaps: with slowBody and 200 ms, the head goes at 0 and the
        // body at 200. Without parts no timer starts and the connection stays open.
        QTimer::singleShot(scripted.gap * i, this, [target, part = scripted.parts[i], last] {
            if (!target) return;
            target->write(part);
            // Pending bytes are still sent before the socket closes, as the "Connection: close" in
            // the head promises.
            if (last) target->disconnectFromHost();
        });
    }
}
