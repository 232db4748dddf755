#pragma once
// Fetches the feed and downloads over HTTPS, with ceilings: on the bytes taken (an answer larger
// than announced is cut off and refused) and on silence (30 seconds without a byte). Failures are
// MessageFailures with a text for the person.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <chrono>
#include <functional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

class UpdateFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kLongestSilence{30};

    // extraCaFile: one more trusted CA for a local test host; verification always stays on.
    explicit UpdateFetcher(const QString& extraCaFile, QObject* parent = nullptr);

    // The whole body of url, at most largest bytes.
    QCoro::Task<QByteArray> fetch(QUrl url, qint64 largest);
    // Writes url into the open, empty file, which must come to exactly size bytes; progress gets
    // the bytes received so far. The file stays open for the caller, to check and use.
    QCoro::Task<void> download(QUrl url, qint64 size, QFile* file, std::function<void(qint64)> progress);
    // Stops the transfer in progress, which then fails as cancelled.
    void cancel();

private:
    QNetworkReply* get(const QUrl& url);
    // Waits until the reply has finished, feeding each piece to take; take returns false to abort.
    QCoro::Task<void> receive(QNetworkReply* reply, std::function<bool(const QByteArray&)> take);

    QSslConfiguration m_tls;
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_current;
    bool m_cancelled = false;
};
