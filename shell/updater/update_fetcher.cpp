/*
 * Fetches a URL into memory or into a file; fetch and download differ mainly in the take callback
 * they hand to receive, which either collects the bytes or writes them. get starts the request and
 * records it in m_current, which is what cancel aborts, so one transfer at a time can be
 * cancelled. receive waits for the end and turns a cancel, a refusal, a silence or a network error
 * into a thrown MessageFailure.
 */
#include "shell/updater/update_fetcher.h"

#include "core/failures.h"
#include "net/verified_tls.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

MessageFailure unreachable() {
    return MessageFailure(QStringLiteral(
        "Não foi possível falar com o servidor de atualizações. Verifique a conexão e tente novamente."));
}

MessageFailure incomplete() {
    return MessageFailure(QStringLiteral("O download da atualização ficou incompleto. Nada foi instalado."));
}

MessageFailure cancelled() {
    return MessageFailure(QStringLiteral("A atualização foi cancelada."));
}

} // namespace

UpdateFetcher::UpdateFetcher(const QString& extraCaFile, QObject* parent)
    : QObject(parent)
    , m_tls(verifiedTls(extraCaFile))
    , m_network(new QNetworkAccessManager(this)) {
    // A redirect may move to another https address, never down to plain http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QNetworkReply* UpdateFetcher::get(const QUrl& url) {
    if (url.scheme() != QLatin1String("https")) throw unreachable();
    QNetworkRequest request(url);
    request.setSslConfiguration(m_tls);
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A cancel belongs to the transfer it stopped; left set, the flag would fail this new one.
    m_cancelled = false;
    QNetworkReply* reply = m_network->get(request);
    m_current = reply;
    return reply;
}

void UpdateFetcher::cancel() {
    m_cancelled = true;
    if (m_current) m_current->abort();
}

QCoro::Task<void> UpdateFetcher::receive(QNetworkReply* reply, std::function<bool(const QByteArray&)> take) {
    QPointer<QNetworkReply> guard{reply};
    QPointer<UpdateFetcher> self{this};
    bool silent = false;
    bool refused = false;
    QTimer silence;
    silence.setSingleShot(true);
    connect(&silence, &QTimer::timeout, reply, [&silent, reply] {
        silent = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [&silence, &refused, &take, reply] {
        // Each arrival restarts the 30 seconds: pieces at 0, 29 and 58 seconds keep a transfer
        // alive, a gap of 30 ends it.
        silence.start(kLongestSilence);
        if (!refused && !take(reply->readAll())) {
            refused = true;
            reply->abort();
        }
    });
    silence.start(kLongestSilence);
    if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
    if (!guard) throw unreachable();
    reply->deleteLater();
    silence.stop();
    if (!self) throw cancelled();
    // Cancel and refusal also end in abort, which sets a reply error, so they are tested before
    // the error or would be reported as unreachable.
    if (m_cancelled) throw cancelled();
    if (refused) throw incomplete();
    if (silent || reply->error() != QNetworkReply::NoError) throw unreachable();
    // Takes what is still unread at the end; that may be nothing, so take must accept an empty
    // piece.
    if (!take(reply->readAll())) throw incomplete();
}

QCoro::Task<QByteArray> UpdateFetcher::fetch(QUrl url, qint64 largest) {
    QByteArray body;
    const auto take = [&body, largest](const QByteArray& piece) {
        body += piece;
        // With largest 1024, a body of 1024 bytes passes and the piece that brings it to 1025
        // stops the transfer.
        return body.size() <= largest;
    };
    co_await receive(get(url), take);
    co_return body;
}

QCoro::Task<void> UpdateFetcher::download(QUrl url, qint64 size, QFile* file, std::function<void(qint64)> progress) {
    qint64 received = 0;
    bool writeFailed = false;
    const auto take = [&](const QByteArray& piece) {
        received += piece.size();
        if (received > size) return false;
        if (file->write(piece) != piece.size()) {
            writeFailed = true;
            return false;
        }
        if (!piece.isEmpty() && progress) progress(received);
        return true;
    };
    co_await receive(get(url), take);
    if (writeFailed || !file->flush())
        throw MessageFailure(QStringLiteral("Não foi possível instalar a atualização na pasta do Ferrovane."));
    // Too many bytes were refused in take, so this catches a transfer that ended early, such as
    // 900 of 1000 bytes.
    if (received != size) throw incomplete();
}
