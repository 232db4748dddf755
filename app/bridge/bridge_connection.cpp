/*
 * Drives one socket from the greeting to its close. Arriving bytes go through receive into the
 * reader, and drain takes out whole messages and waits for handle on each, so replies leave in the
 * order of the requests. The first message goes to greet, which creates the channel; later ones
 * are opened, answered by the bridge and sealed. A connection can be closed or deleted while a
 * coroutine waits, so after waiting they check a QPointer and m_closed before touching members.
 */
#include "bridge/bridge_connection.h"

#include "bridge/browser_bridge.h"
#include "core/failures.h"

#include <QLocalSocket>
#include <QPointer>

namespace {

// A browser's own name for itself, shown in the pairing question and the connected list.
constexpr qsizetype kMaxBrowserName = 64;

} // namespace

BridgeConnection::BridgeConnection(QLocalSocket* socket, BrowserBridge& bridge, const VaultCrypto& crypto)
    : QObject(&bridge)
    , m_socket(socket)
    , m_bridge(bridge)
    , m_crypto(crypto) {
    m_socket->setParent(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &BridgeConnection::receive);
    connect(m_socket, &QLocalSocket::disconnected, this, &BridgeConnection::close);
    // Bytes that came in before readyRead was connected would raise no new signal, so they are
    // read here.
    receive();
}

QString BridgeConnection::browserPublicKey() const {
    return m_channel ? m_channel->browserPublicKey() : QString();
}

void BridgeConnection::close() {
    if (m_closed) return;
    m_closed = true;
    // Disconnecting first keeps the abort below from calling close again through the disconnected
    // signal.
    m_socket->disconnect(this);
    m_socket->abort();
    emit closed();
    // Deletion is deferred because close is also called from drain, handle and greet, which are
    // still running on this object.
    deleteLater();
}

void BridgeConnection::finish() {
    // The refusal already written still reaches the browser: the socket closes once it is sent.
    m_closed = true;
    m_socket->disconnect(this);
    emit closed();
    connect(m_socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
    m_socket->disconnectFromServer();
    // A socket that is already disconnected by now may not emit the signal again, so deletion is
    // asked for here as well.
    if (m_socket->state() == QLocalSocket::UnconnectedState) deleteLater();
}

void BridgeConnection::receive() {
    if (m_closed) return;
    m_reader.append(m_socket->readAll());
    // While drain is waiting on a message, new bytes only collect in the reader; its loop finds
    // them on the next turn.
    if (!m_draining) drain();
}

QCoro::Task<void> BridgeConnection::drain() {
    QPointer self{this};
    m_draining = true;
    for (;;) {
        std::optional<Json> message;
        try {
            message = m_reader.next();
        } catch (const Failure&) {
            close();
            co_return;
        }
        if (!message) break;
        co_await handle(std::move(*message));
        if (!self || m_closed) co_return;
    }
    m_draining = false;
}

QCoro::Task<void> BridgeConnection::handle(Json message) {
    if (!m_channel) {
        co_await greet(std::move(message));
        co_return;
    }
    Json request;
    try {
        request = m_channel->open(message);
    } catch (const Failure&) {
        close();
        co_return;
    }
    QPointer self{this};
    // Copied before the request is moved away, so that the too_large reply below can still name
    // it.
    const Json id = jsonMember(request, "id");
    Json reply = co_await m_bridge.answer(std::move(request));
    if (!self || m_closed) co_return;
    Json sealed;
    try {
        sealed = m_channel->seal(reply);
    } catch (const MessageFailure& failure) {
        // The oversized reply took no number, so this short one goes out under the number the
        // browser expects next.
        sealed = m_channel->seal(
            Json{{"id", id}, {"ok", false}, {"reason", "too_large"}, {"message", failure.text().toStdString()}});
    }
    send(sealed);
}

QCoro::Task<void> BridgeConnection::greet(Json hello) {
    const QString name = jsonText(hello, "name").trimmed();
    if (jsonMember(hello, "type") != "hello" || name.isEmpty() || name.size() > kMaxBrowserName) {
        close();
        co_return;
    }
    try {
        m_channel = std::make_unique<BridgeChannel>(m_crypto, jsonText(hello, "public_key"));
    } catch (const Failure&) {
        close();
        co_return;
    }
    m_paired = m_bridge.isPaired(m_channel->browserPublicKey());
    // Sent in the clear, because the browser needs the app's public key before it can derive the
    // keys.
    send(Json{{"type", "hello"}, {"public_key", m_channel->appPublicKey().toStdString()}, {"paired", m_paired}});
    if (m_paired) co_return;

    // During the question drain is still waiting on this coroutine, so requests sent early stay in
    // the reader and none is answered before the person accepts.
    QPointer self{this};
    const BrowserBridge::Pairing pairing =
        co_await m_bridge.pair(m_channel->browserPublicKey(), name, m_channel->pairingCode());
    if (!self || m_closed) co_return;
    switch (pairing) {
    case BrowserBridge::Pairing::Accepted:
        m_paired = true;
        send(m_channel->seal(Json{{"type", "paired"}}));
        break;
    case BrowserBridge::Pairing::Refused:
        refuse("refused", QStringLiteral("A conexão foi recusada no Ferrovane."));
        break;
    case BrowserBridge::Pairing::Locked:
        refuse("locked", QStringLiteral("Desbloqueie o Ferrovane para conectar o navegador."));
        break;
    case BrowserBridge::Pairing::Busy:
        refuse("busy", QStringLiteral("O Ferrovane já está esperando uma resposta. Tente de novo em seguida."));
        break;
    }
}

void BridgeConnection::send(const Json& message) {
    m_socket->write(bridgeFrame(message));
}

void BridgeConnection::refuse(const char* reason, const QString& text) {
    send(Json{{"type", "error"}, {"reason", reason}, {"message", text.toStdString()}});
    finish();
}
