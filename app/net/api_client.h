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

class ApiClient : public QObject {
    Q_OBJECT
public:
    using Headers = QMap<QString, QString>;
    // Read when each request starts, so a token replaced later affects only later requests.
    using TokenSource = std::function<std::optional<QString>()>;

    static constexpr std::chrono::milliseconds kResponseHeadLimit{25000};

    // baseUrl: the server's address ending in "/api/v1". extraCaFile: one more trusted CA
    // certificate (PEM) on top of the system's, for a local server; verification always stays on.
    ApiClient(QString baseUrl, const QString& extraCaFile, TokenSource token,
              std::chrono::milliseconds responseHeadLimit = kResponseHeadLimit, QObject* parent = nullptr);
    ~ApiClient() override;

    // Sends one request and returns the answer's JSON object when the status is below 400.
    QCoro::Task<Json> request(QString path, QString method = QStringLiteral("GET"), std::optional<Json> body = {},
                              Headers extra = {});

private:
    QNetworkReply* send(const QString& path, const QString& method, const std::optional<Json>& body,
                        const Headers& extra);

    QString m_baseUrl;
    TokenSource m_token;
    std::chrono::milliseconds m_responseHeadLimit;
    QSslConfiguration m_tls;
    QNetworkAccessManager* m_network;
};
