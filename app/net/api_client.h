#pragma once
// The app's one way to the server: a JSON request over HTTPS carrying the session's token, and
// its answer decoded as a JSON object or turned into the failure kind that fits. No cache, no
// retries; callers decide what a failure means.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// An id the server gave, percent-encoded so that it can only ever name one segment of a path.
QString apiPathSegment(const QString& id);

// How long and how much the client waits for and takes from one answer.
struct ApiLimits {
    // The longest silence: waiting for the answer's head, or between two pieces of its body.
    std::chrono::milliseconds silence{25000};
    // The largest body; a sync page the server closes at its byte budget stays far below.
    qint64 bodyBytes = 64 * 1024 * 1024;
};

class ApiClient : public QObject {
    Q_OBJECT
public:
    using Headers = QMap<QString, QString>;
    // Read when each request starts, so a token replaced later affects only later requests.
    using TokenSource = std::function<std::optional<QString>()>;

    // baseUrl: the server's address ending in "/api/v1". extraCaFile: one more trusted CA
    // certificate (PEM) on top of the system's, for a local server; verification always stays on.
    ApiClient(QString baseUrl, const QString& extraCaFile, TokenSource token,
              ApiLimits limits = {}, QObject* parent = nullptr);
    ~ApiClient() override;

    // Sends one request and returns the answer's JSON object when the status is below 400.
    QCoro::Task<Json> request(QString path, QString method = QStringLiteral("GET"), std::optional<Json> body = {},
                              Headers extra = {});

private:
    QNetworkReply* send(const QString& path, const QString& method, const std::optional<Json>& body,
                        const Headers& extra);

    QString m_baseUrl;
    TokenSource m_token;
    ApiLimits m_limits;
    QSslConfiguration m_tls;
    QNetworkAccessManager* m_network;
};
