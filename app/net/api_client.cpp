#include "net/api_client.h"

#include "core/failures.h"
#include "net/answer_body.h"
#include "net/verified_tls.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// Defaults first, then the caller's headers; a caller's header replaces a default of the same name.
HeaderList requestHeaders(const std::optional<QString>& token, const ApiClient::Headers& extra) {
    HeaderList headers{{"Content-Type", "application/json"}, {"X-Client-Type", "native"}};
    if (token) headers.emplace_back("Authorization", "Bearer " + token->toUtf8());
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        const QByteArray name = it.key().toLatin1();
        const auto same = std::find_if(headers.begin(), headers.end(), [&](const auto& header) {
            return header.first.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (same != headers.end())
            *same = {name, it.value().toUtf8()};
        else
            headers.emplace_back(name, it.value().toUtf8());
    }
    return headers;
}

// Errors of the connection itself, as opposed to an answer with a failure status.
bool isTransportError(QNetworkReply::NetworkError error) {
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure);
}

} // namespace

ApiClient::ApiClient(QString baseUrl, const QString& extraCaFile, TokenSource token,
                     ApiLimits limits, QObject* parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_token(std::move(token))
    , m_limits(limits)
    , m_tls(verifiedTls(extraCaFile))
    , m_network(new QNetworkAccessManager(this)) {
    // One request per call: an answer that redirects is an answer, not a second request.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiClient::~ApiClient() = default;

QNetworkReply* ApiClient::send(const QString& path, const QString& method, const std::optional<Json>& body,
                               const Headers& extra) {
    QNetworkRequest request{QUrl(m_baseUrl + path)};
    request.setSslConfiguration(m_tls);
    // Answers come uncompressed: sealed items hardly compress, compressing answers that carry a
    // session token beside echoed input is what length-based TLS attacks feed on, and a server
    // that compresses a sync page on the fly spends far longer on it than sending it takes.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const auto& [name, value] : requestHeaders(m_token(), extra))
        request.setRawHeader(name, value);
    const QByteArray verb = method.toLatin1();
    if (!body) return m_network->sendCustomRequest(request, verb);
    return m_network->sendCustomRequest(request, verb, QByteArray::fromStdString(dumpJson(*body)));
}

QCoro::Task<Json> ApiClient::request(QString path, QString method, std::optional<Json> body, Headers extra) {
    if (QUrl(m_baseUrl + path).scheme() != QLatin1String("https"))
        throw ServerFailure(QStringLiteral("A API deve usar HTTPS."));

    QPointer<QNetworkReply> reply = send(path, method, body, extra);
    // Silence is limited, not the whole answer: a large sync page on a slow line is still an answer.
    enum class Abandoned { No, Silent, TooLarge } abandoned = Abandoned::No;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(m_limits.silence);
    QObject::connect(&silence, &QTimer::timeout, reply, [&abandoned, reply] {
        abandoned = Abandoned::Silent;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &silence, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::downloadProgress, &silence,
                     [&abandoned, &silence, reply, limit = m_limits.bodyBytes](qint64 received, qint64 total) {
                         if (received > limit || total > limit) {
                             abandoned = Abandoned::TooLarge;
                             reply->abort();
                             return;
                         }
                         silence.start();
                     });
    silence.start();

    co_await reply.data();
    // From here on only this frame's own values are used: the client may be gone already.
    silence.stop();
    if (!reply) throw NetworkFailure(QStringLiteral("A conexão foi encerrada."));
    const auto cleanup = qScopeGuard([reply] {
        if (reply) reply->deleteLater();
    });
    if (abandoned == Abandoned::Silent) throw TimeoutFailure(QStringLiteral("O servidor não respondeu a tempo."));
    if (abandoned == Abandoned::TooLarge)
        throw NetworkFailure(QStringLiteral("A resposta do servidor é grande demais."));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt's own descriptions are in English and name sockets; a person needs to know which of the
    // two it is: no server within reach, or a server whose certificate did not check out.
    if (reply->error() == QNetworkReply::SslHandshakeFailedError)
        throw NetworkFailure(QStringLiteral("Não foi possível confirmar a identidade do servidor."));
    if (isTransportError(reply->error()) || !status.isValid())
        throw NetworkFailure(QStringLiteral("Sem conexão com o servidor."));

    const Json answer = decodeAnswerBody(reply->readAll(), reply->rawHeader("Content-Type"));
    const int code = status.toInt();
    if (code < 400) co_return answer;
    if (code == 401 && !path.startsWith(QLatin1String("/auth/"))) throw SessionExpired();
    throw ServerFailure(answerErrorMessage(answer).value_or(QStringLiteral("Falha de conexão.")));
}

QString apiPathSegment(const QString& id) {
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}
