#pragma once
// One browser's connection to the bridge: the greeting in the clear, the pairing question the
// first time, then sealed requests answered one at a time in order. Anything malformed, oversized,
// forged or replayed closes this connection and only this one.

#include "bridge/bridge_channel.h"
#include "bridge/bridge_frames.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

class BrowserBridge;
class QLocalSocket;

class BridgeConnection : public QObject {
    Q_OBJECT
public:
    // Takes over socket; bridge must outlive the connection (it is the parent).
    BridgeConnection(QLocalSocket* socket, BrowserBridge& bridge, const VaultCrypto& crypto);

    // The browser profile's public key once it greeted; "" before.
    QString browserPublicKey() const;
    bool isOpen() const { return !m_closed; }
    void close();

signals:
    void closed();

private:
    void receive();
    QCoro::Task<void> drain();
    QCoro::Task<void> handle(Json message);
    QCoro::Task<void> greet(Json hello);
    void send(const Json& message);
    // Answers the greeting with a refusal and closes once it is sent.
    void refuse(const char* reason, const QString& text);
    void finish();

    QLocalSocket* m_socket;
    BrowserBridge& m_bridge;
    const VaultCrypto& m_crypto;
    BridgeMessageReader m_reader;
    std::unique_ptr<BridgeChannel> m_channel;
    bool m_paired = false;
    bool m_draining = false;
    bool m_closed = false;
};
